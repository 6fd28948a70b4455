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

}  // namespace vistrel
