// FFmpeg capability probe, version check, hardware-decoding and encoder choices.
#include "ffmpeg_runtime/ffmpeg_runtime.h"

#include <QThread>
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "core/child_process.h"
#include "core/errors.h"

namespace vistrel {

namespace {

// Asks an FFmpeg executable what it can do and derives choices from the answer. probe_runtime runs
// it through detail::run_text, reads the version banner, then has the detail parsers turn three
// listings into sets of names. The version check, the hwaccel arguments and the encoder candidates
// read nothing but the FFmpegRuntime it returns, so the probe has to come first. An encoder's name
// is taken from behind six flag characters, each a capital or a dot.
const QRegularExpression ENCODER_LINE(QStringLiteral("^\\s*[A-Z\\.]{6}\\s+([a-zA-Z0-9_]+)\\s"),
                                      QRegularExpression::MultilineOption);
// " TS. bwdif             V->V       Deinterlace the input image."
const QRegularExpression FILTER_LINE(
    QStringLiteral("^\\s*[T.][S.][C.]\\s+([A-Za-z0-9_]+)\\s+\\S*->\\S*\\s"),
    QRegularExpression::MultilineOption);
const QRegularExpression IDENTIFIER(QStringLiteral("^[A-Za-z0-9_]+$"));
const QRegularExpression WHITE_SPACE(QStringLiteral("\\s+"));

// One of these names in the listing is enough, so their order has no effect on the result.
const std::array<const char*, 7> RECOGNISED_HWACCELS = {"amf",    "qsv",     "cuda",   "vaapi",
                                                        "vulkan", "d3d11va", "d3d12va"};

// Digits of any script count, as in the banner expression; huge numbers saturate.
std::uint64_t digits_value(const QString& digits) {
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const auto digit = static_cast<std::uint64_t>(c.digitValue());
        // Tested before multiplying, as unsigned arithmetic would wrap silently. With a limit of
        // 255, 25 followed by 5 still fits (250 / 10 is 25), while 25 followed by 6 saturates (249
        // / 10 is 24).
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

// "ffmpeg version n9.0.1" gives 9, 0 and 1. A banner without a dotted number, such as "ffmpeg
// version N-12345", does not match.
const QRegularExpression VERSION_PATTERN(
    QStringLiteral("ffmpeg version\\s+(?:n)?(\\d+)\\.(\\d+)(?:\\.(\\d+))?"),
    QRegularExpression::CaseInsensitiveOption);

bool FFmpegRuntime::is_supported() const {
    const FFmpegVersion minimum = {MINIMUM_FFMPEG_VERSION[0], MINIMUM_FFMPEG_VERSION[1], 0};
    // Arrays compare element by element from the major number on, so 10.0.0 passes and 8.9.9 does
    // not.
    return version >= minimum;
}

QString FFmpegRuntime::display_version() const {
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

FFmpegVersion parse_ffmpeg_version(const QString& text) {
    const QRegularExpressionMatch match = VERSION_PATTERN.match(text);
    if (!match.hasMatch()) {
        throw PipelineError(QStringLiteral("Unable to read the FFmpeg version banner."));
    }
    // A missing patch number counts as 0, so "9.0" becomes 9.0.0 and meets the minimum.
    return {digits_value(match.captured(1)), digits_value(match.captured(2)),
            match.hasCaptured(3) ? digits_value(match.captured(3)) : 0};
}

void require_ffmpeg_9(const FFmpegRuntime& runtime) {
    if (!runtime.is_supported()) {
        throw PipelineError(QStringLiteral("Vistrel 2.0 requires FFmpeg 9.0 or newer; found %1.")
                                .arg(runtime.display_version()));
    }
}

FFmpegRuntime probe_runtime(const QString& ffmpeg_path) {
    FFmpegRuntime runtime;
    const QString version_output = detail::run_text(ffmpeg_path, {QStringLiteral("-version")});
    runtime.version = parse_ffmpeg_version(version_output);
    // The three lists do not depend on each other: run side by side, Start waits for the
    // slowest of them rather than their sum. Each run is waited for on the thread that started
    // it, which ends only then.
    const std::array<QStringList, 3> list_calls = {
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-hwaccels")},
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-encoders")},
        QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-filters")}};
    // Each thread writes only the slots of its own index, and they are read after the waits, so no
    // lock is needed.
    std::array<QString, 3> lists;
    std::array<std::exception_ptr, 3> failures;
    std::vector<std::unique_ptr<QThread>> runs;
    for (std::size_t i = 0; i < list_calls.size(); ++i) {
        // The index is copied because the loop moves on while the thread runs. The rest is
        // captured by reference and has to outlive the threads, which the waits below see to.
        runs.emplace_back(QThread::create([&, i] {
            try {
                lists[i] = detail::run_text(ffmpeg_path, list_calls[i]);
            } catch (...) {
                // An exception that left the thread's function would end the program, so it is
                // kept here and thrown again on the calling thread.
                failures[i] = std::current_exception();
            }
        }));
        runs.back()->start();
    }
    for (const auto& run : runs) {
        // All the runs are waited for before a failure is thrown again: destroying a QThread that
        // is still running aborts the program.
        run->wait();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            // When several runs fail, the first in list order is reported, not the first in time.
            std::rethrow_exception(failure);
        }
    }
    // Without the ignored prefix, the first word of the heading would be stored as a method called
    // "hardware".
    runtime.hwaccels = detail::parse_simple_list(lists[0], {QStringLiteral("Hardware")});
    runtime.encoders = detail::parse_encoder_list(lists[1]);
    runtime.filters = detail::parse_filter_list(lists[2]);
    for (const QString& line : version_output.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            runtime.version_text = trimmed;
            break;
        }
    }
    return runtime;
}

QStringList auto_hwaccel_args(const FFmpegRuntime& runtime) {
    for (const char* name : RECOGNISED_HWACCELS) {
        if (runtime.hwaccels.count(QLatin1String(name)) > 0) {
            return {QStringLiteral("-hwaccel"), QStringLiteral("auto")};
        }
    }
    return {};
}

std::vector<std::pair<QString, QStringList>> review_encoder_candidates(
    const FFmpegRuntime& runtime) {
    const std::pair<QString, QStringList> hardware[] = {
        {QStringLiteral("hevc_nvenc"),
         {"-preset", "p4", "-tune", "hq", "-rc", "vbr", "-cq", "28", "-b:v", "0"}},
        {QStringLiteral("hevc_qsv"), {"-preset", "faster", "-global_quality", "28"}},
        {QStringLiteral("hevc_amf"),
         {"-quality", "speed", "-rc", "cqp", "-qp_i", "28", "-qp_p", "28"}},
    };
    std::vector<std::pair<QString, QStringList>> candidates;
    for (const auto& candidate : hardware) {
        // A listed encoder is one FFmpeg was built with; the machine may still lack the hardware
        // for it, so later candidates matter.
        if (runtime.encoders.count(candidate.first) > 0) {
            candidates.push_back(candidate);
        }
    }
    // Added without looking at the encoder list, so the result is never empty.
    candidates.emplace_back(QStringLiteral("libx265"),
                            QStringList{"-preset", "fast", "-crf", "26"});
    return candidates;
}

namespace detail {

QString run_text(const QString& executable, const QStringList& arguments) {
    const ChildResult result = run_child(executable, arguments, {false, true});
    // The added newline keeps the last line of standard output from running into the first line of
    // standard error.
    return normalize_line_ends(decode_utf8_lenient(result.standard_output)) + QLatin1Char('\n') +
           normalize_line_ends(decode_utf8_lenient(result.standard_error));
}

std::set<QString> parse_simple_list(const QString& text, const QStringList& ignored_prefixes) {
    std::set<QString> names;
    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = raw_line.trimmed();
        if (line.isEmpty() ||
            std::any_of(ignored_prefixes.cbegin(), ignored_prefixes.cend(),
                        [&line](const QString& prefix) { return line.startsWith(prefix); })) {
            continue;
        }
        const QString token = line.section(WHITE_SPACE, 0, 0);
        // The whole first word must be an identifier, so one that holds a colon or a dash is
        // dropped.
        if (IDENTIFIER.match(token).hasMatch()) {
            names.insert(token.toLower());
        }
    }
    return names;
}

std::set<QString> parse_filter_list(const QString& text) {
    std::set<QString> names;
    // A legend line such as "T.. = Timeline support" does not match, because "=" cannot be part of
    // a name. Case is kept, unlike in the other two lists.
    for (auto it = FILTER_LINE.globalMatch(text); it.hasNext();) {
        names.insert(it.next().captured(1));
    }
    return names;
}

std::set<QString> parse_encoder_list(const QString& text) {
    std::set<QString> names;
    // " V....D libx264 H.264" yields libx264, while a legend line with "=" after the flags is
    // passed over.
    for (auto it = ENCODER_LINE.globalMatch(text); it.hasNext();) {
        names.insert(it.next().captured(1).toLower());
    }
    return names;
}

}  // namespace detail

}  // namespace vistrel
