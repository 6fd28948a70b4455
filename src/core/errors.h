// The pipeline's one exception type: it carries the text the user will read (what() gives it
// as UTF-8).
#pragma once

#include <QString>
#include <stdexcept>

namespace vistrel {

class PipelineError : public std::runtime_error {
  public:
    explicit PipelineError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// A run the user stopped (Cancel, closing the window, Ctrl-C): an end, not a failure.
class StoppedError : public PipelineError {
  public:
    StoppedError() : PipelineError(QStringLiteral("Stopped")) {}
};

}  // namespace vistrel
