// The user options: one table drives loading, saving and binding; one thread-safe store holds
// their current values.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string_view>

namespace vistrel {

// Named as the window's option variables are; the order is the settings file's order.
enum class Opt {
    extract_mode_var,
    scene_threshold_var,
    interval_var,
    quality_percent_var,
    output_format_var,
    use_gpu_var,
    timecode_names_var,
    frame_number_names_var,
    global_output_var,
    global_output_path_var,
    bypass_existing_var,
    generate_contact_sheet_var,
    contact_sheet_pdf_var,
    contact_sheet_timecode_var,
    contact_sheet_caption_var,
    contact_sheet_size_var,
    contact_sheet_custom_width_var,
    generate_review_video_var,
    review_video_width_var,
    review_video_fps_var,
    review_video_crop_mode_var,
    in_var,
    out_var,
    pick_sharpest_var,
    adaptive_shots_var,
    image_metadata_var,
    shot_list_var,
    reconstruction_images_var,
};

inline constexpr std::size_t OPTION_COUNT = 28;

// A list option is held as its items' texts joined by commas ("edl,fcpxml") and stored in the
// settings file as a JSON array of them.
enum class OptionKind { text, flag, list };

// One row of the options table. A value found in the settings file becomes a text option's text
// (numbers in their shortest form), a flag option's truth value or a list option's items, by the
// option's kind.
struct OptionRow {
    Opt id;
    std::string_view key;
    OptionKind kind;
    std::string_view default_text;  // text options
    bool default_flag;              // flag options
    // What a free text option takes, in a few words, for the command line's help; the options
    // with a list of choices and the flags say it by those.
    std::string_view takes = {};
};

extern const std::array<OptionRow, OPTION_COUNT> OPTION_TABLE;

const OptionRow& option_row(Opt id);
// The option stored under a settings-file key ("interval", "in_time"), if any.
std::optional<Opt> option_by_key(std::string_view key);

// Text options: strings unchanged, null empty, integers as digits, other numbers in their
// shortest round-trip form, anything else as its JSON text. The "as stored" and "text form"
// rules agree on every value whose outcome is fixed, so one conversion serves both.
QString load_text(const nlohmann::json& value);
// Flag options: false, null, zero, "" and empty containers are false; all else is true.
bool load_truth_value(const nlohmann::json& value);
// List options: an array's items by the text rule, or anything else by the text rule as if
// typed, then split at commas, each item trimmed, the empty ones left out, joined by commas.
QString load_list_text(const nlohmann::json& value);
// A list option's items: its text split at commas, each trimmed, the empty ones left out.
QStringList list_items(const QString& text);

// Current option values. Any thread may read; the window thread writes. `changed` is emitted on
// the writing thread after a value actually changed, so bound controls can follow.
class OptionStore : public QObject {
    Q_OBJECT
  public:
    // Options take their values from `saved` (a settings mapping) or their defaults.
    explicit OptionStore(const nlohmann::json& saved = nlohmann::json::object(),
                         QObject* parent = nullptr);

    QString text(Opt id) const;
    bool flag(Opt id) const;
    void set_text(Opt id, const QString& value);
    void set_flag(Opt id, bool value);

    // Every option under its key, in table order: what the settings file stores.
    nlohmann::ordered_json to_settings() const;

  signals:
    void changed(vistrel::Opt id);

  private:
    mutable std::shared_mutex mutex_;
    std::array<QString, OPTION_COUNT> texts_;
    std::array<bool, OPTION_COUNT> flags_{};
};

}  // namespace vistrel
