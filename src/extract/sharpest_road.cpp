// The picking road of interval mode.
#include "extract/sharpest_road.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/errors.h"
#include "core/ffmpeg_job.h"
#include "core/number_text.h"
#include "extract/extract_command.h"
#include "extract/final_images.h"
#include "extract/interval_seek.h"
#include "extract/output_names.h"

namespace vistrel {

namespace {

// The share of the video's slice of the bar that reading and scoring the windows take; the
// chosen frames' encoding is the rest.
constexpr double SCORING_SHARE = 0.95;

const QRegularExpression SHOWINFO_INSTANCE(QStringLiteral("^\\[showinfo@w(\\d+) @"));

// A run's inputs and the filter that hands over the frames of windows [first, first + count).
struct CandidateRun {
    ExtractionCommand command;
    std::vector<double> input_starts;  // where each input's frame times count from
    double decoded_seconds = 0;        // how much of the video the run reads, for the bar
};

CandidateRun candidate_run(const EngineContext& context, const VideoPlan& plan, bool use_gpu,
                           const std::vector<PickWindow>& windows, std::size_t first,
                           std::size_t count) {
    const double fps = *plan.fps;
    const double margin = SEEK_MARGIN_FRAMES / fps;
    const double half_frame = 0.5 / fps;
    CandidateRun run;
    run.command.head = run_head(context, plan);
    // Where a run aims its seek to see frames from `from` on: the keyframes' lead before it.
    const auto seek_for = [&](double from) {
        const double seek = std::max(0.0, from);
        return seek - keyframe_lead(plan, seek);
    };
    const auto add_input = [&](double start, std::optional<double> seconds) {
        QStringList& input = run.command.input;
        if (use_gpu && context.ffmpeg_runtime) {
            input << auto_hwaccel_args(*context.ffmpeg_runtime);
        }
        if (start > 0) {
            input << QStringLiteral("-ss") << number_text(start);
        }
        if (seconds) {
            input << QStringLiteral("-t") << number_text(*seconds);
        }
        input << QStringLiteral("-i") << plan.video_path;
        run.input_starts.push_back(start);
    };
    const auto frame_time = [fps](long long frame) { return static_cast<double>(frame) / fps; };
    QStringList& output = run.command.output;
    if (std::get<PickingRoad>(plan.road).decode == PickingRoad::Decode::whole) {
        // The whole video once, from In (a frame before it, and the keyframes' lead) to the
        // last window; the frames near each time are handed over.
        const double from = plan.in_sec ? seek_for(plan.start - margin) : 0.0;
        const double to = frame_time(windows.back().last_frame) + margin;
        add_input(from, to - from);
        run.decoded_seconds = std::max(0.001, to - from);
        const double interval = plan.interval;
        const double reach = std::min(PICK_REACH, interval / 2.0) + half_frame;
        const QString start = number_text(plan.start - from);
        const QString near_a_time = QStringLiteral("lte(abs(t-%1-%2*round((t-%1)/%2)),%3)")
                                        .arg(start, number_text(interval), number_text(reach));
        const QString inside =
            QStringLiteral("gte(t,%1)*lte(t,%2)")
                .arg(number_text(frame_time(windows.front().first_frame) - from - half_frame),
                     number_text(frame_time(windows.back().last_frame) - from + half_frame));
        output
            << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringList{"-an", "-sn", "-dn"}
            << QStringLiteral("-vf")
            << plan.corrections.before_picking +
                   QStringLiteral("select='%1*%2',showinfo@w0=checksum=0").arg(near_a_time, inside);
    } else {
        // Each window read by a seek of its own; the windows then follow each other.
        QStringList chains;
        QString joined;
        for (std::size_t i = 0; i < count; ++i) {
            const PickWindow& window = windows[first + i];
            const double from = seek_for(frame_time(window.first_frame) - margin);
            const double to = frame_time(window.last_frame) + margin;
            add_input(from, to - from);
            run.decoded_seconds += to - from;
            chains << QStringLiteral(
                          "[%1:v]%2select='gte(t,%3)*lte(t,%4)',showinfo@w%1=checksum=0[c%1]")
                          .arg(QString::number(i), plan.corrections.before_picking,
                               number_text(frame_time(window.first_frame) - from - half_frame),
                               number_text(to - from - margin + half_frame));
            joined += QStringLiteral("[c%1]").arg(i);
        }
        chains << joined + QStringLiteral("concat=n=%1:v=1:a=0[picked]").arg(count);
        output << QStringLiteral("-filter_complex") << chains.join(QLatin1Char(';'))
               << QStringLiteral("-map") << QStringLiteral("[picked]");
    }
    output << QStringList{"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt"}
           << plan.picture.pixel_format << QStringLiteral("pipe:1");
    return run;
}

// The chosen frames, as they were decoded, through the plain road's last filters and encoder.
ExtractionCommand encode_command(const EngineContext& context, const VideoPlan& plan,
                                 const QString& frames_file, const RawFrameLayout& layout) {
    ExtractionCommand command;
    command.head = run_head(context, plan);
    const SourcePicture& picture = plan.picture;
    command.input << QStringList{"-f", "rawvideo", "-pix_fmt"} << picture.pixel_format
                  << QStringLiteral("-video_size")
                  << QStringLiteral("%1x%2").arg(layout.size.width()).arg(layout.size.height())
                  << QStringLiteral("-framerate") << QStringLiteral("25");
    // The decoded frames' own description: converters and encoders read it from each frame.
    const std::pair<const char*, const QString*> described[] = {
        {"-color_range", &picture.color_range},
        {"-colorspace", &picture.color_space},
        {"-color_primaries", &picture.color_primaries},
        {"-color_trc", &picture.color_transfer}};
    for (const auto& [option, value] : described) {
        if (!value->isEmpty() && *value != QLatin1String("unknown") &&
            *value != QLatin1String("reserved")) {
            command.input << QLatin1String(option) << *value;
        }
    }
    command.input << QStringLiteral("-i") << frames_file;
    QStringList filters;
    if (!picture.sample_aspect_ratio.isEmpty()) {
        filters << QStringLiteral("setsar=%1")
                       .arg(QString(picture.sample_aspect_ratio)
                                .replace(QLatin1Char(':'), QLatin1Char('/')));
    }
    const QString after = plan.corrections.after_picking;
    if (!after.isEmpty()) {
        filters << after.mid(1);  // it begins with the comma that joins it to the picking filter
    }
    command.output << QStringLiteral("-map") << QStringLiteral("0:v:0")
                   << QStringList{"-fps_mode", "passthrough"};
    if (!filters.isEmpty()) {
        command.output << QStringLiteral("-vf") << filters.join(QLatin1Char(','));
    }
    command.output << image_format_arguments(plan)
                   << QStringList{"-threads", "0", "-start_number", "1"}
                   << temp_image_pattern(plan);
    return command;
}

// A frame read, on its way to its window's choice.
struct CandidateFrame {
    std::size_t window = 0;
    long long number = 0;
    QByteArray pixels;
};

// Runs jobs in order on a thread of its own. FFmpeg's output is read on the worker and scored
// here: a reader that stopped to score would leave FFmpeg stalled on a full pipe, its decoding
// with it. At most JOBS_WAITING frames wait, so memory stays bounded whatever FFmpeg's pace.
class ScoringThread {
  public:
    explicit ScoringThread(std::function<void(CandidateFrame&)> work)
        : work_(std::move(work)), thread_([this] { loop(); }) {}

    ~ScoringThread() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    ScoringThread(const ScoringThread&) = delete;
    ScoringThread& operator=(const ScoringThread&) = delete;

    // Waits while the queue is full; a failure of an earlier job is thrown here.
    void push(CandidateFrame frame) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.size() < JOBS_WAITING || failure_; });
        rethrow_failure();
        jobs_.push_back(std::move(frame));
        changed_.notify_all();
    }

    // Waits until every job pushed is done.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return (jobs_.empty() && !busy_) || failure_; });
        rethrow_failure();
    }

  private:
    static constexpr std::size_t JOBS_WAITING = 4;

    void rethrow_failure() {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (closing_) {
                return;  // the frames still waiting are of a run given up
            }
            CandidateFrame job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                work_(job);
            } catch (...) {
                failure = std::current_exception();
            }
            job.pixels = QByteArray();  // freed outside the lock
            lock.lock();
            busy_ = false;
            if (failure) {
                failure_ = failure;
                jobs_.clear();
            }
            changed_.notify_all();
        }
    }

    std::function<void(CandidateFrame&)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CandidateFrame> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once everything it uses is ready
};

// The windows' choices, made on the scoring thread as the frames come: a window is settled (its
// frame written, its pick noted) once a later one's frames come.
class WindowPicker {
  public:
    WindowPicker(const VideoPlan& plan, const std::vector<PickWindow>& windows,
                 const RawFrameLayout& layout, QFile& chosen_frames)
        : plan_(plan), windows_(windows), layout_(layout), chosen_frames_(chosen_frames) {}

    void take(const CandidateFrame& frame) {
        if (frame.window < settled_) {
            return;
        }
        settle_until(frame.window);
        if (!open_ || open_index_ != frame.window) {
            open_.emplace(windows_[frame.window]);
            open_index_ = frame.window;
        }
        open_->offer(frame.number, score_frame(layout_, frame.pixels.constData()), frame.pixels);
    }

    // Settles every window before `end`; a window no frame reached takes the one before's.
    void settle_until(std::size_t end) {
        while (settled_ < end) {
            std::optional<PickedFrame> picked;
            if (open_ && open_index_ == settled_) {
                picked = open_->chosen();
                open_.reset();
            }
            if (!picked) {
                if (!last_picked_) {
                    throw PipelineError(QStringLiteral("FFmpeg gave no frame near %1 s")
                                            .arg(windows_[settled_].asked_seconds));
                }
                picked = last_picked_;
            }
            last_picked_ = picked;
            const PickWindow& window = windows_[settled_];
            if (chosen_frames_.write(picked->pixels) != picked->pixels.size()) {
                throw PipelineError(QStringLiteral("%1: %2").arg(
                    QDir::toNativeSeparators(chosen_frames_.fileName()),
                    chosen_frames_.errorString()));
            }
            const bool moved = picked->frame != window.asked_frame;
            picks_.push_back(
                {window.asked_seconds,
                 moved ? static_cast<double>(picked->frame) / *plan_.fps : window.asked_seconds,
                 picked->frame, picked->score.sharpness});
            ++settled_;
        }
    }

    // Read by the worker for the bar while frames are taken.
    std::size_t settled() const { return settled_; }
    const std::vector<ImagePick>& picks() const { return picks_; }

  private:
    const VideoPlan& plan_;
    const std::vector<PickWindow>& windows_;
    RawFrameLayout layout_;
    QFile& chosen_frames_;
    std::optional<WindowChoice> open_;
    std::size_t open_index_ = 0;
    std::atomic<std::size_t> settled_ = 0;
    std::optional<PickedFrame> last_picked_;
    std::vector<ImagePick> picks_;
};

// Reads a candidate run on the worker: frames from standard output, their times from the error
// stream (frame i of the run is the one whose time came i-th), each frame handed to the scoring
// thread with its window.
class CandidateReader {
  public:
    CandidateReader(const VideoPlan& plan, const std::vector<PickWindow>& windows,
                    const RawFrameLayout& layout, QFile& chosen_frames)
        : plan_(plan),
          windows_(windows),
          layout_(layout),
          picker_(plan, windows, layout, chosen_frames),
          scoring_([this](CandidateFrame& frame) { picker_.take(frame); }) {}

    void begin_run(std::size_t first_window, const std::vector<double>& input_starts) {
        first_window_ = first_window;
        input_starts_ = input_starts;
        times_.assign(input_starts.size(), ShowinfoTimes());
        timed_.clear();
        frames_.clear();
        filling_.clear();
    }

    // Output comes in pieces that do not follow the frames; each frame gathers in a buffer of
    // its own, which then moves on whole.
    void read_output(const QByteArray& bytes) {
        qsizetype used = 0;
        while (used < bytes.size()) {
            if (filling_.isEmpty()) {
                filling_.reserve(layout_.frame_bytes);
            }
            const qsizetype piece =
                std::min(bytes.size() - used, layout_.frame_bytes - filling_.size());
            filling_.append(bytes.constData() + used, piece);
            used += piece;
            if (filling_.size() == layout_.frame_bytes) {
                frames_.push_back(std::move(filling_));
                filling_ = QByteArray();
                hand_over();
            }
        }
    }

    void read_error_line(const QString& line) {
        const auto instance = SHOWINFO_INSTANCE.match(line);
        if (!instance.hasMatch()) {
            return;
        }
        const auto input = static_cast<std::size_t>(instance.captured(1).toULongLong());
        if (input >= times_.size()) {
            return;
        }
        ShowinfoTimes& times = times_[input];
        const std::size_t before = times.times().size();
        times.read(line);
        if (times.times().size() > before) {
            timed_.push_back({input, times.times().back()});
            hand_over();
        }
    }

    // After a run has ended: its frames scored, and every window before `end` settled.
    void finish_run(std::size_t end) {
        scoring_.drain();
        picker_.settle_until(end);
    }

    std::size_t settled() const { return picker_.settled(); }
    const std::vector<ImagePick>& picks() const { return picker_.picks(); }

  private:
    // Pairs frames with their times, in order, as both come.
    void hand_over() {
        while (!frames_.empty() && !timed_.empty()) {
            const auto [input, time] = timed_.front();
            timed_.pop_front();
            QByteArray pixels = std::move(frames_.front());
            frames_.pop_front();
            const double seconds = input_starts_[input] + time;
            const auto number =
                static_cast<long long>(std::nearbyint(seconds * *plan_.fps));  // halves to even
            if (const std::optional<std::size_t> window = window_of(number, input)) {
                scoring_.push({*window, number, std::move(pixels)});
            }
        }
    }

    std::optional<std::size_t> window_of(long long frame, std::size_t input) const {
        if (std::get<PickingRoad>(plan_.road).decode == PickingRoad::Decode::seek) {
            return first_window_ + input;
        }
        // Windows are in order and apart: the one whose span holds the frame.
        const auto after = std::upper_bound(
            windows_.begin(), windows_.end(), frame,
            [](long long number, const PickWindow& window) { return number < window.first_frame; });
        if (after == windows_.begin()) {
            return std::nullopt;
        }
        const auto window = std::prev(after);
        if (frame > window->last_frame) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(window - windows_.begin());
    }

    const VideoPlan& plan_;
    const std::vector<PickWindow>& windows_;
    RawFrameLayout layout_;
    std::size_t first_window_ = 0;
    std::vector<double> input_starts_;
    std::vector<ShowinfoTimes> times_;
    std::deque<std::pair<std::size_t, double>> timed_;
    std::deque<QByteArray> frames_;  // read, their times yet to come
    QByteArray filling_;
    WindowPicker picker_;
    ScoringThread scoring_;  // after the picker, which its thread uses
};

// A run that Cancel stopped or FFmpeg failed: its code (-1 when stopped) and last lines.
RunResult stopped_or_failed(const JobResult& job) {
    return {job.exit_code != 0 ? job.exit_code : -1, job.tail, {}, {}};
}

}  // namespace

std::optional<QString> picking_problem(const VideoPlan& plan) {
    if (!plan.fps || !(*plan.fps > 0)) {
        return QStringLiteral("its frame rate is unknown");
    }
    if (!plan.duration) {
        return QStringLiteral("its duration is unknown");
    }
    if (!raw_frame_layout(plan.picture.pixel_format, plan.picture.size)) {
        return QStringLiteral("its pixel format (%1) is not one Vistrel can score")
            .arg(plan.picture.pixel_format.isEmpty() ? QStringLiteral("unknown")
                                                     : plan.picture.pixel_format);
    }
    return std::nullopt;
}

RunResult run_sharpest(const EngineContext& context, const VideoPlan& plan, bool use_gpu) {
    const RawFrameLayout layout = *raw_frame_layout(plan.picture.pixel_format, plan.picture.size);
    const double start = plan.start;
    const bool seeking = std::get<PickingRoad>(plan.road).decode == PickingRoad::Decode::seek;
    const std::vector<PickWindow> windows = pick_windows(
        plan.interval, start, *plan.image_count, plan.out_sec, *plan.duration, *plan.fps);
    const VideoOutput& output = plan.output;
    const QString file_name = plan.file_name();
    remove_temp_images(output.output_dir, output.base_name, plan.extension());

    // The chosen frames wait in a file beside the images, gone on every road out.
    QFile chosen_frames(
        QDir(output.output_dir).filePath(chosen_frames_file_name(output.base_name)));
    struct Remove {
        QFile& file;
        ~Remove() {
            file.close();
            file.remove();
        }
    } remove{chosen_frames};
    if (!chosen_frames.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw PipelineError(QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(chosen_frames.fileName()), chosen_frames.errorString()));
    }

    CandidateReader reader(plan, windows, layout, chosen_frames);
    const auto total = static_cast<double>(windows.size());
    const auto post = [&](double fraction) {
        post_progress(
            context.events, plan.slice.percent(SCORING_SHARE * fraction),
            QStringLiteral("%1: image %2 of %3")
                .arg(file_name, QString::number(std::min(reader.settled() + 1, windows.size())),
                     QString::number(windows.size())));
    };
    RunResult result;
    const std::size_t per_run =
        seeking ? static_cast<std::size_t>(SEEK_IMAGES_PER_RUN) : windows.size();
    for (std::size_t first = 0; first < windows.size(); first += per_run) {
        const std::size_t count = std::min(per_run, windows.size() - first);
        const CandidateRun run = candidate_run(context, plan, use_gpu, windows, first, count);
        reader.begin_run(first, run.input_starts);
        double last_posted = -1;
        const auto on_line = [&](const QString& line) {
            reader.read_error_line(line);
            if (const auto decoded =
                    read_progress_line(line, file_name, run.decoded_seconds, ProgressSlice{})) {
                const double fraction = seeking
                                            ? (static_cast<double>(reader.settled()) / total)
                                            : decoded->percent / 100.0;
                if (fraction > last_posted) {
                    last_posted = fraction;
                    post(fraction);
                }
            }
        };
        const QStringList arguments = run.command.arguments();
        JobOptions options;
        options.on_output = [&](const QByteArray& bytes) { reader.read_output(bytes); };
        const JobResult job = run_ffmpeg_job(context.run_control, arguments.value(0),
                                             arguments.mid(1), on_line, options);
        if (!job.succeeded()) {
            return stopped_or_failed(job);
        }
        reader.finish_run(first + count);
        post(static_cast<double>(reader.settled()) / total);
    }
    chosen_frames.close();

    const QStringList arguments =
        encode_command(context, plan, chosen_frames.fileName(), layout).arguments();
    const JobResult encoded =
        run_ffmpeg_job(context.run_control, arguments.value(0), arguments.mid(1));
    if (!encoded.succeeded()) {
        remove_temp_images(output.output_dir, output.base_name, plan.extension());
        return stopped_or_failed(encoded);
    }
    result.picks = reader.picks();
    for (const ImagePick& pick : result.picks) {
        result.selected_times.push_back(pick.seconds - start);
    }
    return result;
}

}  // namespace vistrel
