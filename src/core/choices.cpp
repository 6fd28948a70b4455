// Typed choices read from the option table.
#include "core/choices.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/json_nesting.h"
#include "core/number_text.h"

namespace vistrel {

namespace {

// One row of a choice table: a typed value and the text that stands for it in the options. text_of
// reads a table from value to text, listed and chosen from text to value, and texts_of makes the
// option's list from it. Adding a row therefore extends all of these at once.
template <class Choice>
struct Named {
    Choice value;
    std::string_view text;
};

// The one place each value meets its text; the option lists follow this order.
constexpr std::array EXTRACT_MODES{
    Named<ExtractMode>{ExtractMode::interval, "interval"},
    Named<ExtractMode>{ExtractMode::every_frame, "every frame no duplicates"},
    Named<ExtractMode>{ExtractMode::scene_cut, "scene cut detector"},
    Named<ExtractMode>{ExtractMode::reconstruction, "3D reconstruction"}};
constexpr std::array SCENE_SENSITIVITIES{
    Named<SceneSensitivity>{SceneSensitivity::low, "low"},
    Named<SceneSensitivity>{SceneSensitivity::medium, "medium"},
    Named<SceneSensitivity>{SceneSensitivity::high, "high"},
    Named<SceneSensitivity>{SceneSensitivity::very_high, "very high"}};
// ImageFormat::other has no row here: it stands for a text outside this list, so choice_text
// returns an empty string for it.
constexpr std::array IMAGE_FORMATS{
    Named<ImageFormat>{ImageFormat::jpg, "jpg"}, Named<ImageFormat>{ImageFormat::png, "png"},
    Named<ImageFormat>{ImageFormat::exr, "exr"}, Named<ImageFormat>{ImageFormat::dpx, "dpx"}};
constexpr std::array SHEET_SIZES{
    Named<SheetSize>{SheetSize::small, "small"}, Named<SheetSize>{SheetSize::medium, "medium"},
    Named<SheetSize>{SheetSize::large, "large"}, Named<SheetSize>{SheetSize::custom, "custom"}};
constexpr std::array CROP_MODES{Named<CropMode>{CropMode::center, "center"},
                                Named<CropMode>{CropMode::face_detect, "face detect"}};
// The order counts beyond the option's list: set_list_from stores the chosen formats in it and
// shot_list_formats returns them in it.
constexpr std::array SHOT_LIST_FORMATS{
    Named<ShotListFormat>{ShotListFormat::edl, "edl"},
    Named<ShotListFormat>{ShotListFormat::fcpxml, "fcpxml"},
    Named<ShotListFormat>{ShotListFormat::otio, "otio"},
    Named<ShotListFormat>{ShotListFormat::mlt, "mlt"},
    Named<ShotListFormat>{ShotListFormat::ffmetadata, "ffmetadata"},
    Named<ShotListFormat>{ShotListFormat::matroska, "matroska"}};

QString table_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Table>
QStringList texts_of(const Table& table) {
    QStringList texts;
    for (const auto& named : table) {
        texts << table_text(named.text);
    }
    return texts;
}

// A value without a row gives an empty string.
template <class Table, class Choice>
QString text_of(const Table& table, Choice value) {
    for (const auto& named : table) {
        if (named.value == value) {
            return table_text(named.text);
        }
    }
    return {};
}

// The value whose text `text` is, trimmed and in any case.
template <class Table>
auto listed(const Table& table, const QString& text)
    -> std::optional<decltype(table.front().value)> {
    const QString wanted = text.trimmed();
    for (const auto& named : table) {
        if (table_text(named.text).compare(wanted, Qt::CaseInsensitive) == 0) {
            return named.value;
        }
    }
    return std::nullopt;
}

// The option's value, or its default when the table lacks the text.
template <class Table>
auto chosen(const Table& table, const OptionStore& options, Opt id) {
    if (const auto value = listed(table, options.text(id))) {
        return *value;
    }
    // The default is looked up in the same table and used unchecked, so the option's default text
    // must be one of the table's texts. Renaming a text here means renaming the default with it.
    return *listed(table, table_text(option_row(id).default_text));
}

// The option's text when its list holds it, else the default's: the lists of numbers.
QString chosen_text(const OptionStore& options, Opt id) {
    const QStringList choices = option_choices(id);
    const QString value = options.text(id).trimmed();
    for (const QString& choice : choices) {
        if (choice.compare(value, Qt::CaseInsensitive) == 0) {
            // Returns the list's own spelling, not the stored one, so callers can rely on the
            // exact text.
            return choice;
        }
    }
    return table_text(option_row(id).default_text);
}

}  // namespace

QString choice_text(ExtractMode mode) {
    return text_of(EXTRACT_MODES, mode);
}

QString choice_text(SceneSensitivity sensitivity) {
    return text_of(SCENE_SENSITIVITIES, sensitivity);
}

QString choice_text(ImageFormat format) {
    return text_of(IMAGE_FORMATS, format);
}

QString choice_text(SheetSize size) {
    return text_of(SHEET_SIZES, size);
}

QString choice_text(CropMode mode) {
    return text_of(CROP_MODES, mode);
}

QString choice_text(ShotListFormat format) {
    return text_of(SHOT_LIST_FORMATS, format);
}

// Covers the options whose values have an enum; option_choices handles the others and ends here.
// An empty list means that the option is not bound to fixed values.
QStringList enumerated_choices(Opt id) {
    switch (id) {
        case Opt::extract_mode_var:
            return texts_of(EXTRACT_MODES);
        case Opt::scene_threshold_var:
            return texts_of(SCENE_SENSITIVITIES);
        case Opt::output_format_var:
            return texts_of(IMAGE_FORMATS);
        case Opt::contact_sheet_size_var:
            return texts_of(SHEET_SIZES);
        case Opt::review_video_crop_mode_var:
            return texts_of(CROP_MODES);
        case Opt::shot_list_var:
            return texts_of(SHOT_LIST_FORMATS);
        default:
            return {};
    }
}

ExtractMode extract_mode(const OptionStore& options) {
    return chosen(EXTRACT_MODES, options, Opt::extract_mode_var);
}

// A mode added later counts as collecting frame times unless it is excluded here.
bool collects_frame_times(ExtractMode mode) {
    return mode != ExtractMode::interval;
}

SceneSensitivity scene_sensitivity(const OptionStore& options) {
    return chosen(SCENE_SENSITIVITIES, options, Opt::scene_threshold_var);
}

// The lower the threshold, the smaller the change that counts as a cut, so the values fall as the
// sensitivity rises. The enum's number is the index: high, the third, gives 0.1. With a fifth
// sensitivity and no threshold for it, at() throws instead of reading past the end.
double scene_threshold(SceneSensitivity sensitivity) {
    // By SceneSensitivity, in its order.
    constexpr std::array THRESHOLDS{0.3, 0.18, 0.1, 0.06};
    return THRESHOLDS.at(static_cast<std::size_t>(sensitivity));
}

// Does not fall back to the default as the other choices do: a text outside the list gives other,
// and image_extension then uses that text itself.
ImageFormat image_format(const OptionStore& options) {
    return listed(IMAGE_FORMATS, options.text(Opt::output_format_var)).value_or(ImageFormat::other);
}

QString image_extension(const OptionStore& options) {
    const ImageFormat format = image_format(options);
    // A listed format gives the table's spelling, so " PNG " becomes "png". Any other text is
    // kept, trimmed and in lower case: "TIFF" becomes "tiff".
    return format == ImageFormat::other ? options.text(Opt::output_format_var).trimmed().toLower()
                                        : choice_text(format);
}

std::optional<ImageFormat> listed_image_format(const QString& extension) {
    return listed(IMAGE_FORMATS, extension);
}

// Parsed on the first call and kept, since the option table does not change while the program
// runs.
int default_jpg_quality() {
    // The table's default is a whole number, which the options' own test holds it to.
    static const int quality = static_cast<int>(
        parse_whole_number(table_text(option_row(Opt::quality_percent_var).default_text))
            .value_or(0));
    return quality;
}

SheetSize contact_sheet_size(const OptionStore& options) {
    return chosen(SHEET_SIZES, options, Opt::contact_sheet_size_var);
}

int get_contact_sheet_target_width(const OptionStore& options) {
    constexpr int SMALL = 1600;
    constexpr int MEDIUM = 2400;
    constexpr int LARGE = 3600;
    switch (contact_sheet_size(options)) {
        case SheetSize::small:
            return SMALL;
        case SheetSize::medium:
            return MEDIUM;
        case SheetSize::large:
            return LARGE;
        case SheetSize::custom:
            break;
    }
    const auto width = parse_whole_number(options.text(Opt::contact_sheet_custom_width_var));
    // Limited while still a long long, so that a huge number cannot be cut to a wrong int. A
    // custom width of 500 gives 1200, 9000 gives 8000, and a text that is no whole number gives
    // the medium 2400.
    return width ? static_cast<int>(std::clamp(*width, 1200LL, 8000LL)) : MEDIUM;
}

// No width means the vertical frame, not a missing setting. A stored width outside the list is
// replaced by the option's default before it is parsed.
std::optional<int> review_width(const OptionStore& options) {
    // The list's widths are numbers; its one other entry is the vertical frame.
    const auto width = parse_whole_number(chosen_text(options, Opt::review_video_width_var));
    return width ? std::optional(static_cast<int>(*width)) : std::nullopt;
}

// A rate outside the list, such as 30, gives the option's default. The 0 is reached only if an
// entry that is not a whole number gets into the list.
int review_fps(const OptionStore& options) {
    // Every rate the list holds, its default included, is a whole number.
    return static_cast<int>(
        parse_whole_number(chosen_text(options, Opt::review_video_fps_var)).value_or(0));
}

CropMode review_crop_mode(const OptionStore& options) {
    return chosen(CROP_MODES, options, Opt::review_video_crop_mode_var);
}

int reconstruction_image_count(const OptionStore& options) {
    constexpr long long FEWEST = 10;
    constexpr long long MOST = 5000;
    const auto count = parse_whole_number(options.text(Opt::reconstruction_images_var));
    const auto fallback =
        parse_whole_number(table_text(option_row(Opt::reconstruction_images_var).default_text));
    // The fallback is read even when the option holds a good number, because value_or's argument
    // is evaluated first; the table's default must therefore always parse. The limits apply to
    // both: 3 gives 10 and 20000 gives 5000.
    return static_cast<int>(std::clamp(count.value_or(*fallback), FEWEST, MOST));
}

std::optional<ShotListFormat> shot_list_format(const QString& name) {
    return listed(SHOT_LIST_FORMATS, name);
}

std::vector<ShotListFormat> shot_list_formats(const OptionStore& options) {
    const QStringList items = list_items(options.text(Opt::shot_list_var));
    std::vector<ShotListFormat> formats;
    // Walks the table instead of the items, so each format comes once and in the table's order,
    // and unknown items are passed over: the items otio, EDL, otio give edl, then otio.
    for (const auto& named : SHOT_LIST_FORMATS) {
        if (items.contains(table_text(named.text), Qt::CaseInsensitive)) {
            formats.push_back(named.value);
        }
    }
    return formats;
}

ContactSheetChoices contact_sheet_choices(const OptionStore& options) {
    // The values are matched to the fields by position. Several are plain flags, so two in the
    // wrong order would still compile.
    return {options.flag(Opt::generate_contact_sheet_var), get_contact_sheet_target_width(options),
            options.flag(Opt::contact_sheet_caption_var),
            options.flag(Opt::contact_sheet_timecode_var),
            options.flag(Opt::contact_sheet_pdf_var)};
}

ReviewVideoChoices review_video_choices(const OptionStore& options) {
    return {options.flag(Opt::generate_review_video_var), review_width(options),
            review_fps(options), review_crop_mode(options)};
}

OutputPlace output_place(const OptionStore& options) {
    // The path is handed over even when the flag is off; the caller has to look at the flag first.
    return {options.flag(Opt::global_output_var),
            options.text(Opt::global_output_path_var).trimmed()};
}

// The values an option may take, used both to check what is typed and to read what is stored.
// Width and rate are listed here because they have no enum. Their entries must stay whole numbers,
// except the vertical frame, which review_width recognises by its not being one.
QStringList option_choices(Opt id) {
    switch (id) {
        case Opt::review_video_width_var:
            return {QStringLiteral("800"), QStringLiteral("1280"), QStringLiteral("1920"),
                    QStringLiteral("3840"), QStringLiteral("vertical 1080x1920 autocrop")};
        case Opt::review_video_fps_var:
            return {QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("4"),
                    QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("24")};
        default:
            return enumerated_choices(id);  // the lists of typed choices
    }
}

namespace {

// A list option's items from what was typed: each one of its values, once, in their order.
std::optional<QString> set_list_from(OptionStore& store, Opt id, const nlohmann::json& read) {
    const QStringList items = list_items(load_list_text(read));
    const QStringList choices = option_choices(id);
    // Every item is checked before the store is touched, so one bad item refuses the whole list
    // and leaves the option as it was.
    for (const QString& item : items) {
        if (!choices.contains(item, Qt::CaseInsensitive)) {
            return QStringLiteral("\"%1\" is not one of: %2")
                .arg(item, choices.join(QStringLiteral(", ")));
        }
    }
    // Built from the choices, not from the items, which drops duplicates and takes the list's
    // spelling and order: MLT, edl, mlt is stored as "edl,mlt". With no items, an empty text is
    // stored.
    QStringList kept;
    for (const QString& choice : choices) {
        if (items.contains(choice, Qt::CaseInsensitive)) {
            kept << choice;
        }
    }
    store.set_text(id, kept.join(QLatin1Char(',')));
    return std::nullopt;
}

}  // namespace

// Returns nothing when the value was stored, else the message that says why it was refused; a
// refused value leaves the store unchanged. The text is read as JSON first, so true, 24 and
// ["edl","otio"] arrive with their types.
std::optional<QString> set_option_from_text(OptionStore& store, Opt id, const QString& value) {
    const std::string bytes = value.toStdString();
    // Too deep to be held safely: taken as it stands, like any other text that is not JSON.
    nlohmann::json read = json_nests_too_deep(bytes)
                              ? nlohmann::json(nlohmann::json::value_t::discarded)
                              : nlohmann::json::parse(bytes, nullptr, false);
    // With exceptions turned off, the parser reports bad JSON as a discarded value. A bare word
    // such as png is no JSON, so it becomes a string here and needs no quotes on the command line.
    if (read.is_discarded()) {
        read = bytes;
    }
    if (option_row(id).kind == OptionKind::flag) {
        // Only true, false, 0 and 1 pass. The number 2, the fraction 1.0 and a quoted "true" are
        // refused, so that a mistyped value is not quietly taken for a truth value.
        const bool plain =
            read.is_boolean() || (read.is_number_integer() && (read == 0 || read == 1));
        if (!plain) {
            return QStringLiteral("\"%1\" is not a truth value: use true or false").arg(value);
        }
        store.set_flag(id, load_truth_value(read));
        return std::nullopt;
    }
    // Lists leave before the check below, which compares the whole text with one choice:
    // "edl,otio" matches none, though both of its items are valid.
    if (option_row(id).kind == OptionKind::list) {
        return set_list_from(store, id, read);
    }
    const QString text = load_text(read);
    const QStringList choices = option_choices(id);
    // The text must match a choice exactly, case included: "png" is taken and "PNG" refused. An
    // option with no list of choices takes any text.
    if (!choices.isEmpty() && !choices.contains(text)) {
        return QStringLiteral("\"%1\" is not one of: %2")
            .arg(text, choices.join(QStringLiteral(", ")));
    }
    store.set_text(id, text);
    return std::nullopt;
}

}  // namespace vistrel
