// Where a video's images go and the name they carry: the base name (sanitised, shortened to
// the file system's limit, made unique within a batch) and the output folder.
#pragma once

#include <QSet>
#include <QString>
#include <optional>

#include "core/choices.h"
#include "extract/output_names.h"

namespace vistrel {

// The video's file name without its last extension, sanitised.
QString video_base_name(const QString& video_path);

// What is wrong with the global output folder when that option is on, in the words Start uses:
// "Choose a global output folder or uncheck the option." for a blank path, "The selected global
// output folder does not exist." when no folder stands there; nothing when all is well.
std::optional<QString> global_output_folder_problem(const OutputPlace& place);

struct VideoOutput {
    QString base_name;   // for the folder and every output name of the video
    QString output_dir;  // not yet created
    bool shortened = false;
    QString taken_folder;  // the folder an earlier video of the batch already uses, if any
    // Where the images' folder lies: the global output folder or the video's own. The contact
    // sheet goes here too.
    QString parent_dir = {};

    bool operator==(const VideoOutput&) const = default;
};

// One per batch. A video whose output folder an earlier video of the same batch already uses
// gets the first variant "{base} (2)", "{base} (3)", ... that no earlier video uses, for its
// folder and its image names. Only the batch decides, never what stands on disk, so a second
// run over the same list gives the same names.
class BatchOutputNames {
  public:
    // Throws PipelineError with the global folder's problem, read now: the option can be
    // ticked during a batch, and nothing may land in the working directory instead.
    VideoOutput assign(const OutputPlace& place, const QString& video_path);

  private:
    QSet<QString> used_;
};

// Creates the folder with its parents; true when this call created it. Throws PipelineError
// with the system's words when it cannot.
bool create_output_dir(const QString& output_dir);

}  // namespace vistrel
