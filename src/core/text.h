// Small text helpers shared by the window and the pipeline.
#pragma once

#include <QString>

namespace vistrel {

// The text without trailing white space (line breaks included), leading white space kept.
inline QString without_trailing_space(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) {
        --end;
    }
    return text.left(end);
}

}  // namespace vistrel
