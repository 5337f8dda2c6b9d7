/*
 * Checks that translation entries reach the right widgets with the right texts. Three of the tests
 * build small widget trees by hand and pass single entries to TTranslationManager::Apply(), then
 * look at its result and at the widget. The remaining one works on a whole program object: a
 * minimal main window with a fake wizard is handed to TKavorenAppManager, and
 * TKVBTranslationManager translates it in one call. The expected texts are spelled out in English,
 * so a changed string shows up here too.
 */
#include "app/AppManager.h"
#include "gui/TranslationManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// A wizard page as the wizard control offers it: title texts as properties.
class FakePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(QString SubTitle MEMBER SubTitle)

public:
    using QWidget::QWidget;
    QString Title;
    QString SubTitle;
};

class FakeWizard : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString NextCaption MEMBER NextCaption)

public:
    using QWidget::QWidget;
    QString NextCaption;
};

// The object name is what entries address a widget by. The parent owns the widget, so the tests
// delete nothing themselves.
template <class T>
T* Make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

class TestTranslationManager : public QObject
{
    Q_OBJECT

private slots:
    void entryKinds_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("expected");
        using K = TTranslationKind;
        // The entry's name is in capitals while the widget is called "mainHeadlineLb", so this row
        // passes only if the lookup ignores case.
        QTest::newRow("caption, other letter case")
            << "MAINHEADLINELB" << int(K::Caption) << 10600 << "Select an action!";
        QTest::newRow("caption:") << "plainLb" << int(K::CaptionColon) << 1078 << "Version:";
        QTest::newRow("Caption:") << "plainLb" << int(K::CaptionCapColon) << 1054 << "Started:";
        // The entry names the edit, but the text has to appear on the label tied to it.
        QTest::newRow("label of an edit") << "someEdit" << int(K::Label) << 1148 << "Proxy";
        QTest::newRow("tab page") << "FilesTab" << int(K::Caption) << 1130 << "Files";
        QTest::newRow("check box") << "someCB" << int(K::Caption) << 1086
                                   << "Do not show this information in the future.";
    }
    void entryKinds()
    {
        QFETCH(QString, component);
        QFETCH(int, kind);
        QFETCH(int, id);
        QFETCH(QString, expected);
        QWidget root;
        Make<QLabel>(&root, "mainHeadlineLb");
        Make<QLabel>(&root, "plainLb");
        Make<QCheckBox>(&root, "someCB");
        auto* edit = Make<QLineEdit>(&root, "someEdit");
        auto* editLabel = Make<QLabel>(&root, "someEditLabel");
        // The edit has no caption of its own; the buddy link set here ties the label to it.
        // unfitEntriesAreSkipped() has an edit without such a label, and there the same kind of
        // entry is refused.
        editLabel->setBuddy(edit);
        auto* tabs = Make<QTabWidget>(&root, "tabs");
        // Created without a parent because addTab() takes the page over. It ends up below the tab
        // widget, so the search from root has to go deeper than direct children.
        auto* files = new QWidget;
        files->setObjectName(QStringLiteral("FilesTab"));
        tabs->addTab(files, QString());

        // The casts turn the int columns back into the entry's own types; brace initialisation
        // would reject an int narrowed to uint16_t.
        QVERIFY(TTranslationManager::Apply(
            &root, {component, TTranslationKind(kind), uint16_t(id), {}}));
        QObject* target = TTranslationManager::FindComponent(&root, component);
        QString actual;
        // A page's caption is kept by its tab widget and an edit's by its label, so both are told
        // apart before the general casts. If nothing matches, actual stays empty and the
        // comparison fails.
        if (target == files)
            actual = tabs->tabText(0);
        else if (target == edit)
            actual = editLabel->text();
        else if (auto* label = qobject_cast<QLabel*>(target))
            actual = label->text();
        else if (auto* box = qobject_cast<QCheckBox*>(target))
            actual = box->text();
        QCOMPARE(actual, expected);
    }

    void unfitEntriesAreSkipped()
    {
        QWidget root;
        auto* edit = Make<QLineEdit>(&root, "lonelyEdit"); // no label attached
        auto* label = Make<QLabel>(&root, "someLb");
        label->setText(QStringLiteral("unchanged"));
        using K = TTranslationKind;
        // Five ways to miss: no such component, a caption for an edit, a label entry without a
        // label, and a menu and a title entry for a plain label. Each has to return false and
        // leave the widgets as they were.
        QVERIFY(!TTranslationManager::Apply(&root, {"missingLb", K::Caption, 10600, {}}));
        QVERIFY(!TTranslationManager::Apply(&root, {"lonelyEdit", K::Caption, 10600, {}}));
        QVERIFY(!TTranslationManager::Apply(&root, {"lonelyEdit", K::Label, 1148, {}}));
        QVERIFY(!TTranslationManager::Apply(&root, {"someLb", K::Menu, 1155, {}}));
        QVERIFY(!TTranslationManager::Apply(&root, {"someLb", K::Title, 10750, {}}));
        QCOMPARE(label->text(), QStringLiteral("unchanged"));
        QVERIFY(edit->text().isEmpty());
    }

    void formattedAndHtmlEntries()
    {
        QWidget root;
        auto* box = Make<QCheckBox>(&root, "ShowAppActiveMsgCB");
        auto* info = Make<QLabel>(&root, "compressionInfoLb");
        using K = TTranslationKind;
        // The string in the entry's last member fills the gap in the text: "Thunderbird" ends up
        // in the middle of the sentence.
        QVERIFY(TTranslationManager::Apply(&root, {"ShowAppActiveMsgCB", K::Fmt, 10691,
                                                   {QStringLiteral("Thunderbird")}}));
        QCOMPARE(box->text(), QStringLiteral("Display warning when Thunderbird is active"));
        QVERIFY(TTranslationManager::Apply(&root, {"compressionInfoLb", K::Html, 10680, {}}));
        QCOMPARE(info->textFormat(), Qt::RichText);
        QVERIFY(info->text().startsWith(QStringLiteral("<p>")));
    }

    void wizardTitlesAndButtons()
    {
        // A main window with a backup wizard of two pages, one of them a named page.
        class Main : public QWidget, public IMainForm
        {
        public:
            void BindHandlers(std::function<void(TMainButton)>,
                              std::function<void(TMenuItem)>) override {}
            void SetVersionText(const QString&) override {}
            void SetStartButtonEnabled(TMainButton, bool) override {}
            void SetMenusEnabled(bool) override {}
            void SetMenuButtonsVisible(bool) override {}
            void SetCloseButtonEnabled(bool) override {}
            void ShareRecentFolders(int, const QString&, const QString&) override {}
            void ArrangePages(int, int) override {}
            void ShowMainPanel() override {}
            void HideViewerAndUpdatePanels() override {}
            void PopupMenu(TMenuItem) override {}
            void ShowWindow() override {}
            void MinimizeApp() override {}
            void CloseWindow() override {}
        } main;
        // Everything hangs below main, which is declared before app and translation and therefore
        // outlives both.
        auto* wizard = Make<FakeWizard>(&main, "BackupWizard");
        auto* info = Make<FakePage>(wizard, "saveParamInfoPage");
        auto* other = Make<FakePage>(wizard, "someOtherPage");
        auto* folder = Make<QLabel>(wizard, "saveFolderLabel");
        // Starts away from the expected x of 140, so the check at the end can tell that the
        // translation moved the label; y has to stay 33.
        folder->move(20, 33);
        TKavorenAppManager app({QStringLiteral("/opt/kv/kavoren")});
        app.SetMainForm(&main);
        TKVBTranslationManager translation(&app);
        // Needs the main form set before, as the wizard is found through it.
        translation.TranslateAll();
        QCOMPARE(other->Title, QStringLiteral("Create data backup"));
        // The page's own entry comes after the wizard-wide title.
        QCOMPARE(info->Title, QStringLiteral("Create parameter file"));
        QCOMPARE(info->SubTitle, QStringLiteral("Information on parameter files"));
        QCOMPARE(wizard->NextCaption, QStringLiteral("Next"));
        QCOMPARE(folder->pos(), QPoint(140, 33));
    }
};

// The classes with Q_OBJECT are defined in a .cpp file, so the generated moc code has to be
// included after them.
QTEST_MAIN(TestTranslationManager)
#include "TestTranslationManager.moc"
