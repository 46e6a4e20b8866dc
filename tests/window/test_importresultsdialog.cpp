#include "window/importresultsdialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// A local file with its municipality column, so no section layer is needed.
const char* const kFile = "ID_DISTRITO_LOCAL|ID_MUNICIPIO|SECCION|CASILLA|LISTA_NOMINAL|PAN|PRI|"
                          "RARO|VOTOS NULOS\n"
                          "1|1|10|B|500|120|110|x|5\n"
                          "1|1|10|C1|480|100|130|y|4\n";

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QComboBox* roles(TImportResultsDialog& dialog, int column) {
    auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("preview"));
    return qobject_cast<QComboBox*>(preview->cellWidget(0, column));
}

} // namespace

TEST(ImportResultsDialog, RolesReviewAndImport) {
    QTemporaryDir dir;
    const QString atlas = dir.filePath(QStringLiteral("atlas"));
    TImportResultsDialog dialog(atlas);
    dialog.SetFile(write(dir, "local.txt", kFile));
    EXPECT_EQ(roles(dialog, 2)->currentText(), QStringLiteral("seccion"));
    EXPECT_EQ(roles(dialog, 5)->currentText(), QStringLiteral("votos: PAN"));
    // RARO looks like a new party and holds text: the review stops on it...
    EXPECT_EQ(roles(dialog, 7)->currentText(), QStringLiteral("votos: RARO"));
    EXPECT_FALSE(dialog.Review());
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("local.txt, línea 2, columna RARO")))
        << dialog.ReportText().toStdString();
    // ... until the user leaves it out.
    roles(dialog, 7)->setCurrentIndex(roles(dialog, 7)->findText(QStringLiteral("ignorar")));
    ASSERT_TRUE(dialog.Review()) << dialog.ReportText().toStdString();
    EXPECT_TRUE(dialog.ReportText().contains(QStringLiteral("Filas leídas: 2")));
    EXPECT_FALSE(QFileInfo::exists(atlas)); // nothing written by a review
    ASSERT_TRUE(dialog.Import()) << dialog.ReportText().toStdString();
    EXPECT_EQ(dialog.ImportedKey(), 1);
    EXPECT_TRUE(QFileInfo::exists(atlas + QStringLiteral("/config.xml")));
}
