// The folder lists by keyboard and by double click, over a real temporary tree.
#include "platform/posix_file_system.h"
#include "support/temp_tree.h"
#include "ui/folder_list_widget.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::test {
namespace {

class FolderList : public ::testing::Test {
protected:
    FolderList()
    {
        writeTree(top, TreeFolder{{{"a", TreeFolder{}}, {"b", TreeFolder{{{"inner", TreeFolder{}}}}}}});
        list.resize(240, 200);
        list.setPath(top);
        QObject::connect(&list, &FolderListWidget::entryClicked, &list,
                         [this](int row) { list.setPath(list.pathAt(row)); });
        list.show();
        list.activateWindow();
        list.setFocus();
        QCoreApplication::processEvents();
    }

    int rowOf(const std::string& path) const
    {
        for (int row = 0; row < list.count(); ++row) {
            if (list.pathAt(row) == path)
                return row;
        }
        return -1;
    }

    TempDir dir;
    std::string top = dir / "top";
    PosixFileSystem fs;
    FolderListWidget list{fs, nullptr};
};

TEST_F(FolderList, ReturnMovesIntoTheHighlightedFolderAndArrowsOnlyHighlight)
{
    ASSERT_EQ(list.currentRow(), rowOf(top));
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.path(), top);   // the highlight moved, the list did not
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.path(), top + "/b");
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(list.path(), top);
}

TEST_F(FolderList, ADoubleClickMovesOnceAsASingleClickDoes)
{
    const QRect b = list.visualItemRect(list.item(rowOf(top + "/b")));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, b.center());
    EXPECT_EQ(list.path(), top + "/b");
    ASSERT_EQ(list.pathAt(rowOf(top + "/b") + 1), top + "/b/inner");   // now under the pointer

    // What a double click delivers: a click, then a press, the double click and a release.
    list.setPath(top);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, b.center());
    EXPECT_EQ(list.path(), top + "/b");
    EXPECT_EQ(list.currentRow(), rowOf(top + "/b"));
}

TEST_F(FolderList, AFocusedListShowsItsFrameInTheHighlightColour)
{
    const QColor highlight = list.palette().color(QPalette::Active, QPalette::Highlight);
    ASSERT_TRUE(list.hasFocus());
    EXPECT_EQ(list.grab().toImage().pixelColor(list.viewport()->x() + 1, list.height() / 2), highlight);
    list.clearFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(list.grab().toImage().pixelColor(list.viewport()->x() + 1, list.height() / 2), highlight);
}

TEST_F(FolderList, AHiddenListReadsItsFolderWhenShownOrAskedNotAtEveryMove)
{
    // A run without a display moves the lists at start-up and never shows them.
    FolderListWidget hidden{fs, nullptr};
    ASSERT_TRUE(hidden.setPath(top + "/b"));
    ASSERT_TRUE(hidden.setPath(top));
    EXPECT_FALSE(hidden.setPath(top + "/missing"));   // a move is still checked at once
    EXPECT_EQ(hidden.path(), top);
    makeFolder(top + "/c");   // made after the moves: the rows are read when asked for
    std::vector<std::string> rows;
    for (int row = 0; row < hidden.count(); ++row)
        rows.push_back(hidden.pathAt(row));
    EXPECT_EQ(rows.back(), top + "/c");

    makeFolder(top + "/d");
    hidden.refresh();
    hidden.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden.QListWidget::count(), static_cast<int>(rows.size()) + 1);   // read when shown
}

} // namespace
} // namespace tarn::test
