// Child processes: started from argument lists (never a shell), hidden on Windows, tied to this
// process so that none outlives it, error output read line by line as it comes, waited for
// without a time limit, stoppable from another thread.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vistrel {

// Splits a byte stream into lines: LF, CR LF and a lone CR each end one, also when a CR LF pair
// is split across two reads.
class LineSplitter {
  public:
    void feed(const QByteArray& bytes);
    void finish();  // the unterminated rest becomes a last line
    std::optional<QByteArray> take_line();

  private:
    QByteArray partial_;
    bool after_cr_ = false;
    std::deque<QByteArray> lines_;
};

// UTF-8 with invalid bytes replaced by U+FFFD.
QString decode_utf8_lenient(const QByteArray& bytes);
// The system's default encoding; nothing when the bytes do not decode.
std::optional<QString> decode_system_strict(const QByteArray& bytes);
// CR LF and lone CR become LF.
QString normalize_line_ends(QString text);

struct ChildOptions {
    bool hidden_window = true;   // CREATE_NO_WINDOW and SW_HIDE on Windows; nothing elsewhere
    bool capture_output = true;  // standard output kept, else discarded
};

struct ChildResult {
    int exit_code = 0;
    bool crashed = false;  // ended by a signal or terminated
    QByteArray standard_output;
    QByteArray standard_error;

    bool succeeded() const { return !crashed && exit_code == 0; }
};

// Runs a child to its end and returns what it wrote. Throws PipelineError with the platform's
// text when the program cannot be started.
ChildResult run_child(const QString& program, const QStringList& arguments,
                      const ChildOptions& options = {});

// A running child whose error stream is read line by line. Use it from one thread; only
// request_termination may be called from any other thread.
class ChildProcess {
  public:
    ChildProcess();
    ~ChildProcess();  // stops a child still running and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Throws PipelineError with the platform's text when the program cannot be started.
    void start(const QString& program, const QStringList& arguments,
               const ChildOptions& options = {});

    // Hands standard output, as it comes, to `handler` instead of keeping it: called from
    // read_error_line and wait, on their thread. Set before start.
    void stream_output(std::function<void(const QByteArray&)> handler) {
        output_handler_ = std::move(handler);
    }
    // The next line of the error stream, undecoded; nothing once the stream has ended (or the
    // child was stopped on request).
    std::optional<QByteArray> read_error_line();

    // Waits for the end without a time limit; the exit code (-1 when it crashed or was stopped).
    ChildResult wait();

    // Asks for the child to be stopped; the reading or waiting thread stops it within a
    // fraction of a second.
    void request_termination() { termination_requested_ = true; }
    bool termination_requested() const { return termination_requested_; }

  private:
    bool stop_if_requested();

    void pass_output();

    std::unique_ptr<QProcess> process_;
    std::function<void(const QByteArray&)> output_handler_;
    LineSplitter error_lines_;
    bool error_stream_ended_ = false;
    std::atomic<bool> termination_requested_{false};
    QElapsedTimer since_stop_;  // a child that ignores the polite stop is killed after a while
};

}  // namespace vistrel
