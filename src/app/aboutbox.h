// TAboutBox: the About window, a borderless tan box with the atlas's title,
// its credits, the version of this build and a "Cerrar" button.
//
// The version label reads " Ver major.minor.release build N" from the
// project version compiled in; a version that cannot be read leaves ".".
// It owns its labels and button; nothing fails.
#pragma once

#include <QDialog>

class QLabel;

namespace vm {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // " Ver " + the four numbers of `version` ("1.2.3" or "1.2.3.4"; a
    // missing fourth number reads as 0) joined as "a.b.c build d"; "." when
    // `version` is not one.
    static QString VersionText(const QString& version);
    // The credit lines: the current atlas's, then the program's.
    static QString CreditsText();
    QLabel* Version() const { return version_; }

private:
    QLabel* version_;
};

} // namespace vm
