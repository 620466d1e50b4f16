#include "filler/shell/password_edit.h"

#include "filler/view/accessibility_test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <algorithm>

namespace {

bool Masked(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QChar(CPasswordEdit::kMaskCharacter); });
}

// A reader hears how many characters the password holds, never which:
// neither the events of the typing nor the text it reads give them.
TEST(PasswordEdit, ReadersGetMaskingCharactersOnly)
{
    // The masking stands between the edit and whatever takes the events
    // after it; put in place earlier in this process (a test of the whole
    // program before this one), it stands under the recorder instead.
    const bool maskedBeforeRecording = !PasswordEditAccessibilityInstalled();
    CAccessibilityRecorder recorder;
    if (!recorder.Listening()) {
        GTEST_SKIP() << "the platform has no accessibility";
    }
    CPasswordEdit edit;
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("s3cret"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    edit.setText(QStringLiteral("other"));
    ASSERT_EQ(edit.text(), QStringLiteral("other"));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(iface, nullptr);
    int inserted = 0;
    int removed = 0;
    for (const auto& event : recorder.TakeAll()) {
        if (maskedBeforeRecording) {
            EXPECT_TRUE(Masked(event.inserted)) << event.inserted.toStdString();
            EXPECT_TRUE(Masked(event.removed)) << event.removed.toStdString();
            EXPECT_TRUE(Masked(event.value)) << event.value.toStdString();
        }
        inserted += int(event.inserted.size());
        removed += int(event.removed.size());
    }
    // Each character typed and removed was told, as a mask.
    EXPECT_GE(inserted, 6);
    EXPECT_GE(removed, 1);

    EXPECT_TRUE(iface->state().passwordEdit);
    EXPECT_EQ(iface->text(QAccessible::Value), QString(5, QChar(CPasswordEdit::kMaskCharacter)));
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 5);
    EXPECT_EQ(text->text(0, -1), QString(5, QChar(CPasswordEdit::kMaskCharacter)));
    EXPECT_EQ(text->text(1, 3), QString(2, QChar(CPasswordEdit::kMaskCharacter)));
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
        QString(5, QChar(CPasswordEdit::kMaskCharacter)));
}

} // namespace
