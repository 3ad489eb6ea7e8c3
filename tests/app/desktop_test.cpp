// Where the window hands work to the desktop: the printer setup and the
// print button, the web page and the logo link.
#include "windowfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

namespace {

class DesktopTest : public WindowTest {
  protected:
    // Answers the next dialog as an error box and records its text.
    void ExpectErrorBox() {
        modal.Push([this](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            EXPECT_NE(box, nullptr);
            if (box) {
                errors.append(box->text());
            }
            return int(QMessageBox::Ok);
        });
    }
    void Click(const char* name) {
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    QStringList errors;
};

// The operator picks "print to file" in the printer setup (Alt+D), as in
// the real dialog, and the print button then writes that PDF file.
TEST_F(DesktopTest, PrinterSetupToAPdfFileAndThePrintButtonWritesIt) {
    Key(Qt::Key_F5);
    const QString pdf = dir.filePath(QStringLiteral("protokoll.pdf"));
    modal.Push([pdf](QDialog& dialog) {
        dialog.show();  // the dialog fills in its printers when it is shown
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        EXPECT_NE(printers, nullptr);
        EXPECT_NE(fileName, nullptr);
        if (printers && fileName) {
            printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)"
            fileName->setText(pdf);
        }
        dialog.accept();
        return dialog.result();
    });
    Key(Qt::Key_D, Qt::AltModifier);
    ASSERT_EQ(modal.Shown(), QStringList{"QPrintDialog"});
    EXPECT_EQ(form->Printer().outputFileName(), pdf);
    Click("sbPrint");
    EXPECT_EQ(modal.Shown(), QStringList{"QPrintDialog"}) << "no message after the print";
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("Start:"));
}

TEST_F(DesktopTest, PrintWithoutAPrinterSaysSoAndWhereThePageIs) {
    Key(Qt::Key_F5);
    form->Printer().setPrinterName(QString());  // as on a machine without printers
    ExpectErrorBox();
    Click("sbPrint");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Es ist kein Drucker eingerichtet."))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith("Die Protokollseite liegt unter:\n" +
                                   QDir(services.documentsFolder).filePath("pistavo.html")));
}

TEST_F(DesktopTest, LogoWithoutABrowserShowsTheAddress) {
    shell.result = false;
    ExpectErrorBox();
    QTest::mouseClick(form->LabelLogoVelquor, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{"Auf diesem Rechner ist kein Webbrowser eingerichtet. Die "
                                  "Webseite lautet:\n" +
                                  QString::fromLatin1(TFormMain::kMakerUrl)});
}

}  // namespace
