// A Qt 6 window for the real-desktop tests: a line edit, a text edit that takes plain text only and
// a plain-text edit, driven through standard input like the GTK window (see gtk-fields.c): focus,
// set, select, get, present, stall; NAME is line, edit (the QTextEdit) or plain (the QPlainTextEdit). Offsets
// of "select" are UTF-16 units. The top level is a plain QWidget, or with the argument "main-window" a
// QMainWindow holding the same fields.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The text of a multi-line edit (QTextEdit or QPlainTextEdit) with the caret at its end.
template <class Edit>
void setText(Edit* edit, const QString& text) {
    edit->setPlainText(text);
    edit->moveCursor(QTextCursor::End);
}

// Selects [from, to) of a multi-line edit, UTF-16 units.
template <class Edit>
void select(Edit* edit, int from, int to) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// The commands that standard input has brought and the window not yet answered.
std::string pending;

// The next command line, read from standard input, waiting for it when none is there yet.
std::string nextLineWaiting() {
    for (;;) {
        if (const size_t end = pending.find('\n'); end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[4096];
        const ssize_t count = ::read(0, buffer, sizeof buffer);
        if (count <= 0) {
            return {};
        }
        pending.append(buffer, static_cast<size_t>(count));
    }
}

class Fields : public QWidget {
public:
    Fields() {
        setWindowTitle(QStringLiteral("Qt fields"));
        resize(480, 360);
        auto* layout = new QVBoxLayout(this);
        line_ = new QLineEdit(this);
        line_->setPlaceholderText(QStringLiteral("Subject"));
        edit_ = new QTextEdit(this);
        edit_->setAcceptRichText(false);
        plain_ = new QPlainTextEdit(this);
        layout->addWidget(line_);
        layout->addWidget(edit_);
        layout->addWidget(plain_);
        const auto stallsInChanges = [this](QWidget* widget, QTextDocument* document) {
            QObject::connect(document, &QTextDocument::contentsChange,
                             [this, widget](int, int removed, int added) {
                                 stallIfArmed(widget, added > 0, removed > 0);
                             });
        };
        stallsInChanges(edit_, edit_->document());
        stallsInChanges(plain_, plain_->document());
        QObject::connect(line_, &QLineEdit::textChanged, [this](const QString& text) {
            stallIfArmed(line_, text.size() > lineLength_, text.size() < lineLength_);
            lineLength_ = text.size();
        });
    }

    QString answer(const QString& command) {
        const QStringList words = command.split(QLatin1Char(' '));
        const QString verb = words.value(0);
        const QString name = words.value(1);
        if (verb == QLatin1String("present")) {
            activateWindow();
            raise();
            return {};
        }
        if (verb == QLatin1String("clip")) {
            // clip <mime> <base64> [<mime> <base64>]...: owns the clipboard with these targets.
            auto* data = new QMimeData;
            for (int index = 1; index + 1 < words.size(); index += 2) {
                data->setData(words[index], QByteArray::fromBase64(words[index + 1].toLatin1()));
            }
            QGuiApplication::clipboard()->setMimeData(data);
            return {};
        }
        if (verb == QLatin1String("clipdata")) {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            const QByteArray bytes = data != nullptr ? data->data(name) : QByteArray();
            return QStringLiteral("value %1 %2\n").arg(name, QString::fromLatin1(bytes.toBase64()));
        }
        if (verb == QLatin1String("stop")) {
            // stop <insert|delete> <name> <count>: once the count-th such change of the field's text
            // has been taken, "stopping" is printed and the window stops itself (SIGSTOP).
            stopWidget_ = widgetNamed(words.value(2));
            stopOnInsert_ = name == QLatin1String("insert");
            stopCountdown_ = words.value(3).toInt();
            return {};
        }
        if (verb == QLatin1String("stall")) {
            // stall <insert|delete> <name> [n]: the next such change of the field's text (with n,
            // the n-th next one) stalls inside the change, "stalled" printed, until a line "go"
            // comes (answered "ok").
            stallWidget_ = widgetNamed(words.value(2));
            stallOnInsert_ = name == QLatin1String("insert");
            stallSkip_ = words.size() > 3 ? std::max(0, words.value(3).toInt() - 1) : 0;
            return {};
        }
        QWidget* const widget = widgetNamed(name);
        if (widget == nullptr) {
            return QStringLiteral("error ") + command + QLatin1Char('\n');
        }
        if (verb == QLatin1String("focus")) {
            activateWindow();
            widget->setFocus(Qt::OtherFocusReason);
        } else if (verb == QLatin1String("set")) {
            const QString text = QString::fromUtf8(QByteArray::fromBase64(words.value(2).toLatin1()));
            if (widget == line_) {
                line_->setText(text);
                line_->end(false);
            } else if (widget == edit_) {
                setText(edit_, text);
            } else {
                setText(plain_, text);
            }
        } else if (verb == QLatin1String("select")) {
            const int from = words.value(2).toInt();
            const int to = words.value(3).toInt();
            if (widget == line_) {
                line_->setSelection(from, to - from);
            } else if (widget == edit_) {
                select(edit_, from, to);
            } else {
                select(plain_, from, to);
            }
        } else if (verb == QLatin1String("get")) {
            const QString text = widget == line_   ? line_->text()
                                 : widget == edit_ ? edit_->toPlainText()
                                                   : plain_->toPlainText();
            return QStringLiteral("value %1 %2\n").arg(name, QString::fromLatin1(text.toUtf8().toBase64()));
        }
        return {};
    }

private:
    // The field of a name, nothing for another name.
    QWidget* widgetNamed(const QString& name) const {
        if (name == QLatin1String("line")) {
            return line_;
        }
        if (name == QLatin1String("edit")) {
            return edit_;
        }
        if (name == QLatin1String("plain")) {
            return plain_;
        }
        return nullptr;
    }

    // Counts the armed kind of change; the last one stops the window once it has been taken.
    void stopIfArmed(QWidget* widget, bool inserted, bool removed) {
        if (stopWidget_ != widget || !(stopOnInsert_ ? inserted : removed) || --stopCountdown_ > 0) {
            return;
        }
        stopWidget_ = nullptr;
        QTimer::singleShot(0, [] {
            std::fputs("stopping\n", stdout);
            std::fflush(stdout);
            ::raise(SIGSTOP);
        });
    }

    // Waits inside a change of the text for the test's word, when a stall was armed for it.
    void stallIfArmed(QWidget* widget, bool inserted, bool removed) {
        stopIfArmed(widget, inserted, removed);
        if (stallWidget_ != widget || !(stallOnInsert_ ? inserted : removed)) {
            return;
        }
        if (stallSkip_ > 0) {
            --stallSkip_;
            return;
        }
        stallWidget_ = nullptr;
        std::fputs("stalled\n", stdout);
        std::fflush(stdout);
        while (nextLineWaiting() != "go") {
        }
        std::fputs("ok\n", stdout);
        std::fflush(stdout);
    }

    QLineEdit* line_;
    QTextEdit* edit_;
    QPlainTextEdit* plain_;
    QWidget* stallWidget_ = nullptr;
    bool stallOnInsert_ = false;
    // Changes of the armed kind that pass before the one that stalls.
    int stallSkip_ = 0;
    QWidget* stopWidget_ = nullptr;
    bool stopOnInsert_ = false;
    int stopCountdown_ = 0;
    qsizetype lineLength_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tazel-qt-fields"));
    const bool mainWindow = QApplication::arguments().contains(QStringLiteral("main-window"));
    QMainWindow main;
    auto* fields = new Fields;
    if (mainWindow) {
        main.setWindowTitle(QStringLiteral("Qt main window"));
        main.resize(480, 360);
        main.setCentralWidget(fields);
        main.show();
    } else {
        fields->show();
    }
    const std::unique_ptr<QWidget> topLevel(mainWindow ? nullptr : fields);
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t count = ::read(0, buffer, sizeof buffer);
        if (count <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const QString command = QString::fromStdString(pending.substr(0, end));
            pending.erase(0, end + 1);
            const QString reply = fields->answer(command) + QStringLiteral("ok\n");
            std::fputs(reply.toUtf8().constData(), stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}
