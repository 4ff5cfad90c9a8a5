/*
 * Builds a dialog with a search line above a read-only text view, reading the help file anew on
 * each call. Pressing Return in the search line looks for the next hit.
 */
#include "app/help_window.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tarn {

void showHelpWindow(QWidget* owner, const QString& helpFile)
{
    auto* window = new QDialog(owner);
    // The window is shown without blocking and nobody keeps a pointer to it, so closing must free
    // it, along with the child widgets it owns.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Tarnwick 32 Help"));
    auto* search = new QLineEdit(window);
    search->setPlaceholderText(QStringLiteral("Search"));
    auto* text = new QTextBrowser(window);
    QFile file(helpFile);
    if (file.open(QIODevice::ReadOnly))
        text->setPlainText(QString::fromUtf8(file.readAll()));
    else
        text->setPlainText(QStringLiteral("The help file %1 cannot be opened: %2")
                               .arg(helpFile, file.errorString()));
    QObject::connect(search, &QLineEdit::returnPressed, text, [search, text] {
        // From the place of the last hit onwards, then once more from the top.
        if (!text->find(search->text())) {
            text->moveCursor(QTextCursor::Start);
            text->find(search->text());
        }
    });
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(search);
    layout->addWidget(text);
    window->resize(560, 480);
    window->show();
}

} // namespace tarn
