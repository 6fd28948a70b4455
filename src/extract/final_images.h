// Final image names: the image time rule, timecode and frame-number parts, the settling wait,
// renames that never replace a file, and finalisation of a run's temporary images.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/choices.h"
#include "core/platform.h"
#include "extract/output_names.h"

namespace vistrel {

// One thing a road knows of one of its images beyond its time and frame (the time a pick asked,
// its sharpness, how a shot began), written as text once by the road. The manifest, the image's
// XMP and reuse carry notes without knowing which road made them.
struct ImageNote {
    QString column;             // its manifest column, "sharpness"
    QString text;               // as the manifest holds it
    QString xmp_property = {};  // its property in Vistrel's XMP namespace; none when empty
    QString xmp_text = {};      // as the XMP holds it

    bool operator==(const ImageNote&) const = default;
};
using ImageNotes = std::vector<ImageNote>;
// The manifest text of the note in `column`; empty when there is none.
QString note_of(const ImageNotes& notes, const QString& column);

// What the time of the n-th image of a run depends on.
struct ImageTiming {
    double start_time = 0;               // In, or 0
    std::vector<double> selected_times;  // kept frames' times from "showinfo", relative to start
    std::optional<double> interval;      // interval mode only
    std::optional<double> fps;
    // What the road knows of each image, one per image written in order (or none): each
    // image's record carries its own.
    std::vector<ImageNotes> notes = {};
};

// A final image with the time and frame number its name was made from, so later steps (labels,
// review outputs) read them instead of working them out again.
struct ImageRecord {
    QString path;
    double seconds = 0;
    long long frame_number = 0;
    ImageNotes notes = {};  // what its road knows of it

    bool operator==(const ImageRecord&) const = default;
};

// Seconds from the start of the source for image n (from 1): its own frame time when known,
// else the interval spacing in interval mode, else 1/fps, else one second apart.
double image_time(int n, const ImageTiming& timing, ExtractMode mode);
// t x fps rounded half to even, or the index when the frame rate is unknown.
long long frame_number_for(double time, int n, std::optional<double> fps);

// How a run's images get their final names.
struct FinalNaming {
    QString output_dir;
    QString base_name;
    QString extension;
    ExtractMode mode = ExtractMode::interval;
    bool timecode = true;        // the image's time in its name
    bool frame_number = false;   // its frame number in its name
    bool keep_existing = false;  // an image of the same name stays, this run's copy goes
};

QString build_output_stem(const FinalNaming& naming, std::optional<double> time_seconds,
                          std::optional<long long> frame_number);

// Final images already in a folder: files ending in ".{extension}" without "_tmp_".
QStringList get_existing_final_files(const QString& output_dir, const QString& extension);
// Records for images whose times are known only by their position.
std::vector<ImageRecord> records_by_position(const QStringList& paths, const ImageTiming& timing,
                                             ExtractMode mode);

// What the name of an image of `base_name` says of it: the time and frame number its parts
// give; nothing for a name Vistrel did not make.
struct NamedParts {
    std::optional<double> seconds;
    std::optional<long long> frame_number;

    bool operator==(const NamedParts&) const = default;
};
std::optional<NamedParts> read_image_name(const QString& file_name, const QString& base_name);

// Records for final images already in the folder (reused): each image's own name decides where
// it names another frame than its position's (a frame picked as the sharpest near its time);
// otherwise its position's, whose time is exact.
std::vector<ImageRecord> records_of_existing(const QStringList& paths, const QString& base_name,
                                             const ImageTiming& timing, ExtractMode mode);

// This run's temporary images, in writing order (by counter value, so past 99,999 too).
QStringList list_temp_images(const QString& output_dir, const QString& base_name,
                             const QString& extension);
// Removes temporary images an earlier cancelled or failed run of this base name left behind,
// with any half-made rewrite of one.
void remove_temp_images(const QString& output_dir, const QString& base_name,
                        const QString& extension);
// Waits until the same non-empty listing with the same sizes is seen three polls running, or
// the timeout passes; returns the listing.
QStringList wait_for_temp_files_stable(const QString& output_dir, const QString& base_name,
                                       const QString& extension, double timeout = 4.0,
                                       double delay = 0.25);

using FileMover = std::function<MoveResult(const QString& source, const QString& destination)>;
// Up to `retries` no-replace moves: access denied and other failures wait and retry, an existing
// destination is deleted first, a missing source gives up at once. When the last attempt
// failed for a reason other than a taken name or a vanished source, `failure` gets the
// system's words for it.
bool safe_rename(const QString& source, const QString& destination, int retries = 5,
                 double delay = 0.2, const FileMover& mover = move_file_no_replace,
                 QString* failure = nullptr);

// What is done to an image under its temporary name just before it takes its final one, with
// the record of that name. It must not throw.
using ImageStamp = std::function<void(const QString& temp, const ImageRecord& record)>;

// Gives a finished run's temporary images their final names; returns them sorted by name. An
// image whose rename keeps failing for a reason other than a taken name fails the video: throws
// PipelineError with the system's words once the others are named.
std::vector<ImageRecord> finalize_filenames(const FinalNaming& naming, const ImageTiming& timing,
                                            const FileMover& mover = move_file_no_replace,
                                            const ImageStamp& stamp = {});

}  // namespace vistrel
