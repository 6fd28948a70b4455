// Child-process helper and line splitting.
#include "core/child_process.h"

#include <QStringDecoder>

#include "core/errors.h"
#include "core/platform.h"

namespace vistrel {

namespace {

// Short slices keep a termination request prompt while still waiting without a time limit.
constexpr int WAIT_SLICE_MS = 50;
// How long a child may take to end after stop_child before stop_if_requested kills it.
constexpr int STOP_GRACE_MS = 2000;

void configure(QProcess& process, const ChildOptions& options) {
    // Keeps standard output out of the error stream, which is split into lines.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!options.capture_output) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    // A child that reads its standard input meets the end at once instead of waiting for someone
    // to type.
    process.setStandardInputFile(QProcess::nullDevice());
    prepare_child(process, options.hidden_window);
}

void start_or_throw(QProcess& process, const QString& program, const QStringList& arguments) {
    process.start(program, arguments, QIODevice::ReadOnly);
    // No time limit: this returns when the child runs or has failed to start, and errorString then
    // holds the reason.
    if (!process.waitForStarted(-1)) {
        throw PipelineError(process.errorString());
    }
    child_started(process);
}

}  // namespace

// Both the unfinished line and after_cr_ outlive the call, so reads may be cut anywhere: "a\r"
// followed by "\nb" gives the line "a" and leaves "b" waiting, with no empty line between.
void LineSplitter::feed(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (after_cr_) {
            after_cr_ = false;
            if (c == '\n') {
                continue;  // the LF of a CR LF pair whose CR already ended the line
            }
        }
        if (c == '\n' || c == '\r') {
            lines_.push_back(partial_);
            partial_.clear();
            after_cr_ = c == '\r';
        } else {
            partial_.append(c);
        }
    }
}

void LineSplitter::finish() {
    // A stream that ended with a line end leaves nothing here, so no empty last line is added.
    if (!partial_.isEmpty()) {
        lines_.push_back(partial_);
        partial_.clear();
    }
}

std::optional<QByteArray> LineSplitter::take_line() {
    if (lines_.empty()) {
        return std::nullopt;
    }
    QByteArray line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

QString decode_utf8_lenient(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

std::optional<QString> decode_system_strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::System);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString normalize_line_ends(QString text) {
    // The pairs must go first: replacing the lone CRs before them would turn "\r\n" into two line
    // ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

ChildResult run_child(const QString& program, const QStringList& arguments,
                      const ChildOptions& options) {
    QProcess process;
    configure(process, options);
    start_or_throw(process, program, arguments);
    // QProcess goes on reading both pipes into its buffers while it waits, so a child that writes
    // a lot does not stall.
    process.waitForFinished(-1);
    ChildResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exit_code = result.crashed ? -1 : process.exitCode();
    result.standard_output =
        options.capture_output ? process.readAllStandardOutput() : QByteArray();
    result.standard_error = process.readAllStandardError();
    return result;
}

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess() {
    // process_ is null until start has been called.
    if (process_ && process_->state() != QProcess::NotRunning) {
        stop_child(*process_);
        process_->waitForFinished(-1);
    }
}

void ChildProcess::start(const QString& program, const QStringList& arguments,
                         const ChildOptions& options) {
    // A new start drops the earlier child's lines and stop timer, but termination_requested_ stays
    // set, so a request made before start stops the new child at the first check.
    process_ = std::make_unique<QProcess>();
    error_lines_ = LineSplitter();
    error_stream_ended_ = false;
    since_stop_.invalidate();
    configure(*process_, options);
    // Waits wake on error output, the stream this class reads line by line.
    process_->setReadChannel(QProcess::StandardError);
    start_or_throw(*process_, program, arguments);
}

// Called again and again from the reading and waiting loops. The first call after a request starts
// the timer and asks the child to stop, and calls more than STOP_GRACE_MS later kill it. True
// means that a stop was requested, not that the child has ended.
bool ChildProcess::stop_if_requested() {
    if (!termination_requested_ || !process_) {
        return false;
    }
    if (process_->state() != QProcess::NotRunning) {
        if (!since_stop_.isValid()) {
            since_stop_.start();
            stop_child(*process_);
        } else if (since_stop_.elapsed() > STOP_GRACE_MS) {
            process_->kill();
        }
    }
    return true;
}

std::optional<QByteArray> ChildProcess::read_error_line() {
    while (true) {
        // Lines already split are handed out first, even after a stop request.
        if (auto line = error_lines_.take_line()) {
            return line;
        }
        // After a request the child may still be running here; wait sees it to its end.
        if (error_stream_ended_ || stop_if_requested()) {
            return std::nullopt;
        }
        // The child has ended, so what is left in the pipes is read once, the unterminated rest
        // becomes a line, and the loop goes round again to hand the lines out.
        if (process_->state() == QProcess::NotRunning) {
            pass_output();
            error_lines_.feed(process_->readAllStandardError());
            error_lines_.finish();
            error_stream_ended_ = true;
            continue;
        }
        // A closed error stream makes waitForReadyRead return at once; waiting for the exit
        // then keeps the loop from spinning until the child is gone.
        if (!process_->waitForReadyRead(WAIT_SLICE_MS)) {
            process_->waitForFinished(WAIT_SLICE_MS);
        }
        pass_output();
        error_lines_.feed(process_->readAllStandardError());
    }
}

void ChildProcess::pass_output() {
    // Without a handler the bytes stay in the QProcess buffer until wait collects them.
    if (output_handler_) {
        if (const QByteArray bytes = process_->readAllStandardOutput(); !bytes.isEmpty()) {
            output_handler_(bytes);
        }
    }
}

ChildResult ChildProcess::wait() {
    while (process_->state() != QProcess::NotRunning) {
        // Repeated in each slice, since the grace period is measured from one call to the next.
        stop_if_requested();
        process_->waitForFinished(WAIT_SLICE_MS);
        pass_output();
    }
    pass_output();
    ChildResult result;
    result.crashed = process_->exitStatus() == QProcess::CrashExit;
    result.exit_code = result.crashed ? -1 : process_->exitCode();
    // Empty when a handler is set, as pass_output has just taken the rest.
    result.standard_output = process_->readAllStandardOutput();
    // Holds just what read_error_line has not taken out of the process yet.
    result.standard_error = process_->readAllStandardError();
    return result;
}

}  // namespace vistrel
