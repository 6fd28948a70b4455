/*
 * Checks that message boxes show their text literally: file names and typed values may look like
 * HTML, which Qt's automatic text format would render instead of showing.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(MessageBoxes, ShowTheirTextAsPlainText) {
    for (const QString text : {"Invalid time value: <b>5</b>", "<img src='file:///etc/x.png'>",
                               "clip & <proxy>.mp4: done"}) {
        const auto box = make_message_box(nullptr, BoxKind::error, "Invalid In/Out time", text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // What the user reads is every character of the text, tags included.
        bool shown = false;
        // The box keeps its text in a child label, so the labels are searched and at least one
        // must hold it unchanged.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == text) {
                shown = true;
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_TRUE(shown) << text.toStdString();
    }
}

}  // namespace
}  // namespace vistrel
