// Option table, loading by kind and the thread-safe option store.
#include "core/options.h"

#include <mutex>

#include "core/number_text.h"

namespace vistrel {

namespace {

using K = OptionKind;

// Only the text default is used for this kind; the flag slot is filler. The views point at string
// literals, which live as long as the program, so a row can hold them without owning a copy.
constexpr OptionRow text_option(Opt id, std::string_view key, std::string_view default_text,
                                std::string_view takes = {}) {
    return {id, key, K::text, default_text, false, takes};
}

// A list has no default of its own in the table: the store starts it empty when the settings lack
// its key.
constexpr OptionRow list_option(Opt id, std::string_view key) {
    return {id, key, K::list, {}, false};
}

constexpr OptionRow flag_option(Opt id, std::string_view key, bool default_flag) {
    return {id, key, K::flag, {}, default_flag};
}

// The enumerator's value is the slot in OPTION_TABLE and in the store's text and flag arrays
// alike.
std::size_t index_of(Opt id) {
    return static_cast<std::size_t>(id);
}

// Gives any JSON value the text an option would hold: 5 becomes "5", 2.5 becomes "2.5", true
// becomes "true". Null becomes an empty text, not the option's default.
QString json_text(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::string:
            return QString::fromStdString(value.get_ref<const std::string&>());
        case T::number_integer:
            return QString::number(value.get<std::int64_t>());
        // The parser stores whole numbers without a minus sign as unsigned, so a plain 5 arrives
        // here; reading it as unsigned also keeps values above the signed 64-bit range.
        case T::number_unsigned:
            return QString::number(value.get<std::uint64_t>());
        case T::number_float:
            return number_text(value.get<double>());
        case T::null:
        case T::discarded:
            return QString();
        default:  // booleans, arrays and objects: their JSON text
            return QString::fromStdString(value.dump());
    }
}

}  // namespace

// Rows must stand in the order of Opt's values, because option_row indexes by value and does not
// search. A row out of place would hand callers another option's key and defaults, while the
// store, which goes by each row's id, would still load it correctly. This is also the order in
// which to_settings writes the keys.
const std::array<OptionRow, OPTION_COUNT> OPTION_TABLE = {{
    text_option(Opt::extract_mode_var, "extract_mode", "interval"),
    text_option(Opt::scene_threshold_var, "scene_threshold", "high"),
    text_option(Opt::interval_var, "interval", "5", "seconds between images"),
    text_option(Opt::quality_percent_var, "quality_percent", "92", "JPG quality, 1 to 100"),
    text_option(Opt::output_format_var, "output_format", "jpg"),
    flag_option(Opt::use_gpu_var, "use_gpu", true),
    flag_option(Opt::timecode_names_var, "timecode_names", true),
    flag_option(Opt::frame_number_names_var, "frame_number_names", false),
    flag_option(Opt::global_output_var, "global_output", false),
    text_option(Opt::global_output_path_var, "global_output_path", "", "a folder"),
    flag_option(Opt::bypass_existing_var, "bypass_existing", false),
    flag_option(Opt::generate_contact_sheet_var, "generate_contact_sheet", false),
    flag_option(Opt::contact_sheet_pdf_var, "contact_sheet_pdf", false),
    flag_option(Opt::contact_sheet_timecode_var, "contact_sheet_timecode", true),
    flag_option(Opt::contact_sheet_caption_var, "contact_sheet_caption", false),
    text_option(Opt::contact_sheet_size_var, "contact_sheet_size", "medium"),
    text_option(Opt::contact_sheet_custom_width_var, "contact_sheet_custom_width", "2400",
                "pixels, 1200 to 8000"),
    flag_option(Opt::generate_review_video_var, "generate_review_video", false),
    text_option(Opt::review_video_width_var, "review_video_width", "1280"),
    text_option(Opt::review_video_fps_var, "review_video_fps", "8"),
    text_option(Opt::review_video_crop_mode_var, "review_video_crop_mode", "center"),
    text_option(Opt::in_var, "in_time", "", "seconds or HH:MM:SS, empty for the start"),
    text_option(Opt::out_var, "out_time", "", "seconds or HH:MM:SS, empty for the end"),
    flag_option(Opt::pick_sharpest_var, "pick_sharpest", false),
    flag_option(Opt::adaptive_shots_var, "adaptive_shots", false),
    flag_option(Opt::image_metadata_var, "image_metadata", false),
    list_option(Opt::shot_list_var, "shot_list"),
    text_option(Opt::reconstruction_images_var, "reconstruction_images", "150",
                "images, 10 to 5000"),
}};

const OptionRow& option_row(Opt id) {
    return OPTION_TABLE[index_of(id)];
}

// The match is exact, case included; an unknown key gives nothing.
std::optional<Opt> option_by_key(std::string_view key) {
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.key == key) {
            return row.id;
        }
    }
    return std::nullopt;
}

QString load_text(const nlohmann::json& value) {
    return json_text(value);
}

bool load_truth_value(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
        case T::discarded:
            return false;
        case T::boolean:
            return value.get<bool>();
        case T::number_integer:
            return value.get<std::int64_t>() != 0;
        case T::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case T::number_float:
            return value.get<double>() != 0.0;
        case T::string:
            // Any text but the empty one counts as true, "0" and "false" included.
            return !value.get_ref<const std::string&>().empty();
        default:  // arrays, objects, binary
            return !value.empty();
    }
}

// An array and a comma-separated string end up alike: ["edl", " otio "] is joined to "edl, otio "
// and then stored as "edl,otio". An item that itself holds a comma becomes two. Names are neither
// checked nor deduplicated here.
QString load_list_text(const nlohmann::json& value) {
    QStringList texts;
    if (value.is_array()) {
        for (const nlohmann::json& item : value) {
            texts << json_text(item);
        }
    } else {
        texts << json_text(value);
    }
    // In the one form the settings file writes back, so a list survives a save as it is.
    return list_items(texts.join(QLatin1Char(','))).join(QLatin1Char(','));
}

// Blank pieces are dropped, so an empty text or ",," gives an empty list, not a list with one
// empty item.
QStringList list_items(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(','))) {
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty()) {
            items << trimmed;
        }
    }
    return items;
}

// Fills the slots from the table, so keys in the settings that no row names are ignored. A key
// that is present but null still counts as present: it gives an empty text or a false flag. No
// signal is emitted and no lock taken, as no other thread can hold the store yet.
OptionStore::OptionStore(const nlohmann::json& saved, QObject* parent) : QObject(parent) {
    for (const OptionRow& row : OPTION_TABLE) {
        const std::size_t i = index_of(row.id);
        const auto found = saved.is_object() ? saved.find(std::string(row.key)) : saved.end();
        // When the settings are not an object, every option takes its default.
        const bool present = saved.is_object() && found != saved.end();
        if (row.kind == OptionKind::flag) {
            flags_[i] = present ? load_truth_value(*found) : row.default_flag;
            continue;
        }
        if (row.kind == OptionKind::list) {
            texts_[i] = present ? load_list_text(*found) : QString();
            continue;
        }
        // The length is passed because a string_view does not promise a terminating zero.
        texts_[i] = present ? load_text(*found)
                            : QString::fromUtf8(row.default_text.data(),
                                                static_cast<qsizetype>(row.default_text.size()));
    }
}

// Returns a copy made under the lock, so a later set_text cannot change what the caller holds. The
// option's kind is not checked.
QString OptionStore::text(Opt id) const {
    std::shared_lock lock(mutex_);
    return texts_[index_of(id)];
}

bool OptionStore::flag(Opt id) const {
    std::shared_lock lock(mutex_);
    return flags_[index_of(id)];
}

// Stores the text as given, without trimming or checking it. Setting the value already held emits
// nothing, which also ends a loop between two views that update each other.
void OptionStore::set_text(Opt id, const QString& value) {
    {
        std::unique_lock lock(mutex_);
        QString& slot = texts_[index_of(id)];
        if (slot == value) {
            return;
        }
        slot = value;
    }
    // Emitted after the lock is released: a directly connected slot runs inside this call, and
    // reading the store there would otherwise deadlock. Another thread may have written again by
    // then, so the value to trust is the one the store holds when read.
    emit changed(id);
}

void OptionStore::set_flag(Opt id, bool value) {
    {
        std::unique_lock lock(mutex_);
        bool& slot = flags_[index_of(id)];
        if (slot == value) {
            return;
        }
        slot = value;
    }
    emit changed(id);
}

nlohmann::ordered_json OptionStore::to_settings() const {
    // Held for the whole loop, so the result shows all options at one moment. Calling text() or
    // flag() in here would lock the same mutex twice on one thread, so the arrays are read
    // directly.
    std::shared_lock lock(mutex_);
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    for (const OptionRow& row : OPTION_TABLE) {
        const std::size_t i = index_of(row.id);
        const std::string key(row.key);
        if (row.kind == OptionKind::flag) {
            data[key] = flags_[i];
        } else if (row.kind == OptionKind::list) {
            // Made an array from the start, so an empty list is written as [] and not as null.
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            for (const QString& item : list_items(texts_[i])) {
                items.push_back(item.toStdString());
            }
            data[key] = items;
        } else {
            // Numbers typed as text stay strings in the settings: an interval of 5 is written as
            // "5", which load_text reads back unchanged.
            data[key] = texts_[i].toStdString();
        }
    }
    return data;
}

}  // namespace vistrel
