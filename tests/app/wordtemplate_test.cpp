// Where "Datei in MS Word" finds its template: the user's own in his data
// folder first, then the one shipped beside the program; without either the
// button is off and its hint says where a template is looked for.
#include "windowfixture.h"

#include "protocol/wordexport.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TemplateCase {
    const char* name;
    bool userTemplate;     // $XDG_DATA_HOME/pistavo/pistavo.doc
    bool shippedTemplate;  // beside the program
    const char* opened;    // which one the export opens: "user", "shipped", "" none
};

// gtest prints the case by its name rather than as raw bytes.
void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.name;
}

class WordTemplateTest : public WindowTest, public testing::WithParamInterface<TemplateCase> {
  protected:
    void SetUp() override {
        // The data folder is moved into the temporary directory before Build, so the window looks
        // for the user template there.
        services.userDataFolder = dir.filePath("data/pistavo");
        QDir().mkpath(services.userDataFolder);
        if (GetParam().userTemplate) {
            // Opening for writing creates an empty file, and only its existence matters to these
            // cases.
            QFile(UserTemplate()).open(QIODevice::WriteOnly);
        }
        if (GetParam().shippedTemplate) {
            QFile(ShippedTemplate()).open(QIODevice::WriteOnly);
        }
        Build();
        form->PanelProtokoll->AddProtocolRow(" Nr.:", "7", "Meier");
        form->PanelProtokoll->AddProtocolRow("Start:", "9:05.07", "");
        // Protocol rows are added first, so the button's state is worked out for a protocol that
        // has content.
        form->UpdateProtocolCommands();
    }

    QString UserTemplate() const { return dir.filePath("data/pistavo/pistavo.doc"); }
    QString ShippedTemplate() const { return dir.filePath("pistavo.doc"); }
};

TEST_P(WordTemplateTest, UserTemplateComesFirst) {
    auto* word = form->findChild<QToolButton*>("sbWord");
    ASSERT_TRUE(word);
    const QString opened = GetParam().opened;
    if (opened.isEmpty()) {
        EXPECT_FALSE(word->isEnabled());
        EXPECT_EQ(word->toolTip(), NoTemplateHint({UserTemplate(), ShippedTemplate()}));
        EXPECT_LT(word->toolTip().indexOf(UserTemplate()),
                  word->toolTip().indexOf(ShippedTemplate()))
            << "the hint names the places in the order they are looked at";
        return;
    }
    ASSERT_TRUE(word->isEnabled());
    EXPECT_EQ(word->toolTip(), "Datei in MS Word");
    QTest::mouseClick(word, Qt::LeftButton);
    // The export may show an "OfficeProgress" window; this waits up to 6000 × 10 ms, 60 seconds,
    // for it to go away.
    for (int i = 0; i < 6000 && form->findChild<QWidget*>("OfficeProgress"); ++i) {
        QTest::qWait(10);
    }
    const QString expected = opened == "user" ? UserTemplate() : ShippedTemplate();
    // The recording automation keeps each command as a line, so the FileOpen line names the
    // template that was actually opened.
    EXPECT_TRUE(automation.Lines().contains("Word.Basic FileOpen(\"" + expected + "\")"))
        << automation.Lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, WordTemplateTest,
                         testing::Values(TemplateCase{"None", false, false, ""},
                                         TemplateCase{"ShippedOnly", false, true, "shipped"},
                                         TemplateCase{"UserOnly", true, false, "user"},
                                         TemplateCase{"UserBeforeShipped", true, true, "user"}),
                         [](const testing::TestParamInfo<TemplateCase>& info) {
                             return info.param.name;
                         });

}  // namespace
