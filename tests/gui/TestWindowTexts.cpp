// The texts of the real windows after start-up: every entry of the translation table reaches
// the component it names and shows the table's text there, and no window shows a text that
// does not come from the string table, neither at start-up nor once a wizard, the viewer or
// the update panel was opened.

#include "app/AppManager.h"
#include "app/TranslationTable.h"
#include "common/StringTable.h"
#include "common/Strings.h"
#include "gui/BackupAppMainForm.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/ReportDlg.h"
#include "gui/StartButton.h"
#include "gui/TranslationManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/restore/RestoreManager.h"
#include "gui/wizard/DMWizard.h"
#include "util/FixtureProfiles.h"
#include "util/GuiProgram.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <iterator>

namespace {

using K = TTranslationKind;

// The windows whose entries a table row checks.
enum TWindow
{
    // Root() has no case for wMain; it is what the default branch returns, and so would any value
    // added here without a case of its own.
    wMain,
    wBackupWizard,
    wRestoreWizard,
    wInfo,
    wOptions
};

// Walks from the object up to its outermost parent and puts each step in front, so the path reads
// from the window inwards, like "Form/QWidget/okButton". An object without a name is given by its
// class. A null pointer yields an empty string.
QString Describe(const QObject* object)
{
    QStringList path;
    for (const QObject* o = object; o; o = o->parent())
        path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                               : o->objectName());
    return path.join(QLatin1Char('/'));
}

// The tab text of a page shown in a tab widget, when it is one.
bool TabText(const QObject* page, QString* text)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent. Each cast yields null when a step does not fit, and the next
    // step passes that null on.
    auto* widget = qobject_cast<const QWidget*>(page);
    auto* stack = widget ? qobject_cast<QStackedWidget*>(widget->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(const_cast<QWidget*>(widget)) : -1;
    // The index is -1 both when there is no tab widget and when the stack belongs to one that does
    // not list this widget. The caller's text is left untouched then.
    if (index < 0)
        return false;
    *text = tabs->tabText(index);
    return true;
}

// What a component shows as its caption; false when it has none of the kinds the table uses.
bool ShownCaption(const QObject* object, QString* text)
{
    // The tab comes first because a page may itself be a label, button or group box; its own text
    // would then be read instead of the one on the tab.
    if (TabText(object, text))
        return true;
    // The Qt classes are asked before the "Caption" property, so a class derived from one of them
    // is read through its Qt text even if it declares that property as well. indexOfProperty()
    // sees declared properties only, not ones added at run time with setProperty().
    if (auto* label = qobject_cast<const QLabel*>(object))
        *text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(object))
        *text = button->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(object))
        *text = group->title();
    else if (object->metaObject()->indexOfProperty("Caption") >= 0)
        *text = object->property("Caption").toString();
    else
        return false;
    return true;
}

// The label that names a labelled edit or combo box.
bool ShownLabel(const QObject* root, const QObject* object, QString* text)
{
    // A component that declares "LabelCaption" carries its own label, so this answer is final even
    // when the property is empty; the buddy search below is for plain Qt fields.
    if (object->metaObject()->indexOfProperty("LabelCaption") >= 0) {
        *text = object->property("LabelCaption").toString();
        return true;
    }
    // Searches the whole window, since a label and the field it names need not share a parent. The
    // first label whose buddy is the object wins.
    const auto labels = root->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        if (label->buddy() && label->buddy() == object) {
            *text = label->text();
            return true;
        }
    }
    return false;
}

// The text an entry should have put on its component, and what the component shows in that
// place; an empty reason when both could be read.
QString ReadEntry(QObject* root, const TTranslationEntry& entry, QString* expected, QString* shown)
{
    // Everything below depends on the component being found by name under this root, so a table
    // entry with a misspelt name ends here with a reason of its own and leaves both output texts
    // unset.
    QObject* object = TTranslationManager::FindComponent(root, entry.Component);
    if (!object)
        return QStringLiteral("no component of that name");
    // Stays false until a branch has really read a text. A component of the wrong class, or a kind
    // without a case below, therefore ends as a reported fault and not as a comparison with an
    // empty text.
    bool read = false;
    switch (entry.Kind) {
    case K::Caption:
        *expected = GetString(entry.Id);
        read = ShownCaption(object, shown);
        break;
    case K::CaptionColon:
        *expected = GetStringEx(soAppendColon, entry.Id);
        read = ShownCaption(object, shown);
        break;
    case K::CaptionCapColon:
        *expected = GetStringEx(soCapitalize | soAppendColon, entry.Id);
        read = ShownCaption(object, shown);
        break;
    case K::Fmt: {
        MessageArgs args;
        // The arguments keep the order of the entry, because the formatted text depends on which
        // argument comes first.
        for (const QString& arg : entry.Args)
            args.append(MessageArg(arg));
        *expected = GetStringFmt(entry.Id, args);
        read = ShownCaption(object, shown);
        break;
    }
    case K::Label:
        *expected = GetString(entry.Id);
        read = ShownLabel(root, object, shown);
        break;
    case K::LabelColon:
        *expected = GetStringEx(soAppendColon, entry.Id);
        read = ShownLabel(root, object, shown);
        break;
    case K::Menu:
        *expected = GetString(entry.Id);
        // An entry for a menu may name a single command or a whole submenu. These are unrelated Qt
        // classes, and the text sits in text() for one and in title() for the other.
        if (auto* action = qobject_cast<QAction*>(object)) {
            *shown = action->text();
            read = true;
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            *shown = menu->title();
            read = true;
        }
        break;
    case K::Html:
        *expected = GetString(entry.Id);
        if (auto* label = qobject_cast<QLabel*>(object)) {
            *shown = label->text();
            // A label set to plain text would show the tags as characters although its text equals
            // the table's, so the comparison alone would not notice it.
            read = label->textFormat() != Qt::PlainText;
        }
        break;
    case K::Title:
    case K::SubTitle: {
        *expected = GetString(entry.Id);
        const char* property = entry.Kind == K::Title ? "Title" : "SubTitle";
        // Whether the property exists decides, not its value: reading a missing one gives an empty
        // string, which could not be told from a title that was left empty.
        read = object->metaObject()->indexOfProperty(property) >= 0;
        *shown = object->property(property).toString();
        break;
    }
    }
    if (!read)
        return QStringLiteral("%1 is of a class the entry does not fit")
            .arg(QString::fromLatin1(object->metaObject()->className()));
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Every string-table text as a shown text may carry it.

// Accelerator marks, line ends and the colon a caption may add do not change which text it is.
QString Normalized(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A doubled mark is a real ampersand and is parked as \x01 while the single marks are removed.
    // Without this step "Save && Close" would lose its ampersand altogether.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    // This has to follow trimmed(), since a blank after the colon would hide it. One colon is
    // taken off at most.
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    // Captions may be shown with a capital first letter (soCapitalize), so the case of that letter
    // is ignored; the rest stays case-sensitive. An empty text has no first character to write to,
    // hence the check.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Holds the table in two forms: texts without placeholders in a set for exact lookup, and texts
// with placeholders as patterns that are tried one after the other. Both hold normalized text, so
// Contains() normalizes what it is given before it looks.
class TTableTexts
{
public:
    TTableTexts()
    {
        // Matches %s, %d and %u as well as the numbered %1 to %9. It is static, so it is compiled
        // once for all objects of the class.
        static const QRegularExpression placeholder(QStringLiteral("%[sdu1-9]"));
        for (const TStringTableEntry& entry : StringTableEntries()) {
            // From 65000 on the texts of the runtime library and the message boxes, German
            // captions among them: none belongs to these windows.
            if (entry.Id >= 65000)
                continue;
            const QString text = Normalized(QString::fromUtf8(entry.Text));
            // A text without placeholders needs no pattern. It is entered in two spellings because
            // "%%" stays as it is when the text is merely loaded and becomes "%" when it is
            // formatted; without "%%" both are the same and the set keeps one.
            if (!text.contains(placeholder)) {
                // Shown as loaded, or formatted without arguments ("%%" made "%").
                m_plain.insert(text);
                m_plain.insert(QString(text).replace(QLatin1String("%%"), QLatin1String("%")));
                continue;
            }
            // Each placeholder stands for data of any length.
            QString pattern;
            // The end of the previous placeholder. "page %1 of %2" is taken apart as the literal
            // "page ", any data, the literal " of ", any data, and an empty rest after the last
            // placeholder.
            qsizetype from = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                // The literal parts are escaped so that brackets, dots and question marks in a
                // caption stand for themselves and not for pattern syntax.
                pattern += QRegularExpression::escape(
                               text.mid(from, match.capturedStart() - from)
                                   .replace(QLatin1String("%%"), QLatin1String("%"))) +
                           QStringLiteral(".*");
                from = match.capturedEnd();
            }
            // What follows the last placeholder belongs to the pattern too; without it "%1 files"
            // would accept a text with any ending.
            pattern += QRegularExpression::escape(
                text.mid(from).replace(QLatin1String("%%"), QLatin1String("%")));
            // The pattern is anchored so that the whole shown text must fit, not just a piece of
            // it. The dot also matches line ends, because the data put in for a placeholder may
            // run over several lines.
            m_formats.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                QRegularExpression::DotMatchesEverythingOption));
        }
    }

    bool Contains(const QString& shown) const
    {
        const QString text = Normalized(shown);
        // The set lookup comes first because it is cheap; only texts that are not found there are
        // run through the patterns.
        if (m_plain.contains(text))
            return true;
        for (const QRegularExpression& format : m_formats) {
            if (format.match(text).hasMatch())
                return true;
        }
        return false;
    }

private:
    QSet<QString> m_plain;
    QList<QRegularExpression> m_formats;
};

// A text together with the place it was found in. The place serves only the failure message and
// takes no part in the check.
struct TShownText
{
    QString Where;
    QString Text;
};

// Empty texts are dropped here, so the callers can pass on whatever a property returns without
// asking first.
void Add(QList<TShownText>& texts, const QObject* object, const QString& what, const QString& text)
{
    if (!text.isEmpty())
        texts.append({Describe(object) + QLatin1Char(' ') + what, text});
}

// The texts the components of a window show or carry for showing. The contents of edits and
// text boxes are the user's data and are left out.
QList<TShownText> WindowTexts(QWidget* window, QSet<const QObject*>& seen)
{
    QList<TShownText> texts;
    // findChildren() goes down through all levels but leaves out the window itself, so the window
    // is added by hand; its title would be missed otherwise.
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects.prepend(window);
    for (const QObject* object : objects) {
        // Dialogs owned by another window are walked once.
        if (seen.contains(object))
            continue;
        seen.insert(object);
        if (auto* action = qobject_cast<const QAction*>(object)) {
            Add(texts, action, QStringLiteral("text"), action->text());
            // An action without a tool tip of its own answers with its text. A tip that equals the
            // text without the marks, as "Save" does for "&Save", would only report the same fault
            // twice.
            if (action->toolTip() != QString(action->text()).remove(QLatin1Char('&')))
                Add(texts, action, QStringLiteral("tool tip"), action->toolTip());
            continue;
        }
        // Texts the translation and the windows' own code put into properties.
        const QMetaObject* meta = object->metaObject();
        for (const char* name :
             {"Title", "SubTitle", "Caption", "SubCaption", "LabelCaption", "DlgCaption"}) {
            if (meta->indexOfProperty(name) >= 0)
                Add(texts, object, QString::fromLatin1(name), object->property(name).toString());
        }
        // Components that draw several texts carry them as one list; the index in the description
        // tells which of them is at fault.
        if (meta->indexOfProperty("Texts") >= 0) {
            const QStringList list = object->property("Texts").toStringList();
            for (qsizetype i = 0; i < list.size(); ++i)
                Add(texts, object, QStringLiteral("Texts[%1]").arg(i), list[i]);
        }
        auto* widget = qobject_cast<const QWidget*>(object);
        if (!widget)
            continue;
        // The title of a widget embedded in another window is not displayed anywhere, so only real
        // windows are asked for it.
        if (widget->isWindow())
            Add(texts, widget, QStringLiteral("window title"), widget->windowTitle());
        Add(texts, widget, QStringLiteral("tool tip"), widget->toolTip());
        Add(texts, widget, QStringLiteral("status tip"), widget->statusTip());
        Add(texts, widget, QStringLiteral("what's this"), widget->whatsThis());
        // One branch at most is taken for a widget, the first class that fits. Edits and combo
        // boxes give only their placeholder, which comes from the program and not from the user.
        if (auto* label = qobject_cast<const QLabel*>(widget))
            Add(texts, label, QStringLiteral("text"), label->text());
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            Add(texts, button, QStringLiteral("text"), button->text());
        else if (auto* group = qobject_cast<const QGroupBox*>(widget))
            Add(texts, group, QStringLiteral("title"), group->title());
        else if (auto* menu = qobject_cast<const QMenu*>(widget))
            Add(texts, menu, QStringLiteral("title"), menu->title());
        else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
            Add(texts, edit, QStringLiteral("placeholder"), edit->placeholderText());
        else if (auto* combo = qobject_cast<const QComboBox*>(widget))
            Add(texts, combo, QStringLiteral("placeholder"), combo->placeholderText());
        else if (auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
            // Tab texts are stored in the tab widget but reported under the page, since the path
            // of the page tells the reader which tab is meant.
            for (int i = 0; i < tabs->count(); ++i) {
                Add(texts, tabs->widget(i), QStringLiteral("tab text"), tabs->tabText(i));
                Add(texts, tabs->widget(i), QStringLiteral("tab tool tip"), tabs->tabToolTip(i));
            }
        } else if (auto* spin = qobject_cast<const QSpinBox*>(widget)) {
            // Prefix and suffix surround the number, and the special value text replaces it at the
            // minimum. The number itself is not collected.
            Add(texts, spin, QStringLiteral("prefix"), spin->prefix());
            Add(texts, spin, QStringLiteral("suffix"), spin->suffix());
            Add(texts, spin, QStringLiteral("special value"), spin->specialValueText());
        } else if (auto* view = qobject_cast<const QTreeView*>(widget)) {
            // A view may still be without a model, and a hidden header shows no column texts, so
            // both are skipped.
            if (view->model() && !view->isHeaderHidden()) {
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    Add(texts, view, QStringLiteral("column %1").arg(c),
                        view->model()->headerData(c, Qt::Horizontal).toString());
            }
        }
    }
    return texts;
}

// The lists of the translation table, each with the window its components are found in.
struct TEntryList
{
    const char* Name;
    TWindow Window;
    // Plain function pointers, which the lambdas below convert to because they capture nothing.
    // All take the application's name so that they share one type, though only the list of the
    // options window uses it.
    QList<TTranslationEntry> (*Entries)(const QString& app);
    // The product's list applied after this one to the same window, if any.
    QList<TTranslationEntry> (*Later)(const QString& app);
};

// The position in this array is the data of a test row, and the name is the row's name. A product
// list appears twice: as the later list of the common one, where it excuses differing texts, and
// as a row of its own, where its texts are checked.
const TEntryList kEntryLists[] = {
    {"main window", wMain, [](const QString&) { return MainFormTexts(); }, nullptr},
    {"backup wizard", wBackupWizard, [](const QString&) { return BackupWizardTexts(); },
     [](const QString&) { return KVBBackupWizardTexts(); }},
    {"backup wizard, product", wBackupWizard, [](const QString&) { return KVBBackupWizardTexts(); },
     nullptr},
    {"restore wizard", wRestoreWizard, [](const QString&) { return RestoreWizardTexts(); },
     [](const QString&) { return KVBRestoreWizardTexts(); }},
    {"restore wizard, product", wRestoreWizard,
     [](const QString&) { return KVBRestoreWizardTexts(); }, nullptr},
    {"viewer", wMain, [](const QString&) { return ViewerTexts(); },
     [](const QString&) { return KVBViewerTexts(); }},
    {"viewer, product", wMain, [](const QString&) { return KVBViewerTexts(); }, nullptr},
    {"update panel", wMain, [](const QString&) { return UpdatePanelTexts(); }, nullptr},
    {"update assistant", wMain, [](const QString&) { return UpdateAssistantFrameTexts(); },
     nullptr},
    {"information screen", wInfo, [](const QString&) { return InfoScreenTexts(); }, nullptr},
    {"options", wOptions, [](const QString& app) { return OptionsFormTexts(app); },
     [](const QString&) { return KVBOptionsFormTexts(); }},
    {"options, product", wOptions, [](const QString&) { return KVBOptionsFormTexts(); }, nullptr},
};
constexpr int kEntryListCount = int(std::size(kEntryLists));

// Shares a test column with the values of TMainButton and with -1 for "nothing opened", so it must
// differ from all of them.
constexpr int kOpenUpdatePanel = 100;

// Names every fault on a line of its own (a test's message is cut after a few hundred
// characters); the message for the failure.
QByteArray Listed(const QStringList& failures)
{
    // noquote() keeps the quotation marks inside the messages from being escaped.
    for (const QString& failure : failures)
        qWarning().noquote() << failure;
    return QByteArray::number(failures.size()) + " faults, listed above";
}

} // namespace

// The program is started anew for every data row: init() builds it and cleanup() takes it down, so
// a wizard opened in one row cannot leave texts behind for the next.
class TestWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyEntryReachesItsComponent_data();
    void everyEntryReachesItsComponent();
    void wizardFramesAndStartButtons();
    void everyShownTextIsATableText_data();
    void everyShownTextIsATableText();

private:
    // Starts the program as its main block does; the translation runs in there.
    void Start();
    QObject* Root(TWindow window) const;
    // Texts the test knows as data: names, numbers and paths of this run.
    bool IsData(const QString& text) const;
    QStringList Names() const;
    bool IsAccepted(const TTableTexts& table, const QString& text) const;
    bool IsTableTextOrData(const TTableTexts& table, const QString& text) const;

    // Declared in the order they are built. Members are destroyed in reverse, so the program goes
    // before the messages and the environment even if cleanup() did not run.
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<ScriptedMessageService> m_messages;
    std::unique_ptr<GuiProgram> m_program;
};

void TestWindowTexts::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("Kavoren"));
}

void TestWindowTexts::init()
{
    // The scratch home and its profiles are in place, and the message service exists, before the
    // program starts; Start() must stay last.
    m_env = std::make_unique<ScratchEnvironment>();
    InstallProfiles(m_env->Home());
    WriteProfilesIni(m_env->Home(), QStringLiteral("second"));
    m_messages = std::make_unique<ScriptedMessageService>();
    Start();
}

void TestWindowTexts::cleanup()
{
    // The reverse of init(): the program is shut down while its home directory and the message
    // service still exist.
    m_program.reset();
    m_messages.reset();
    m_env.reset();
}

void TestWindowTexts::Start()
{
    m_program = std::make_unique<GuiProgram>();
    m_program->Manager->Run();
    // A failed check here leaves only Start(), but Qt Test then counts init() as failed and does
    // not run the test function, so the tests can rely on m_program.
    QVERIFY(m_program->Main.isVisible());
}

// The objects belong to m_program and are valid until cleanup(). The area of a wizard is returned,
// not the main form, so that a component name is looked up inside that wizard only.
QObject* TestWindowTexts::Root(TWindow window) const
{
    switch (window) {
    case wBackupWizard:
        return m_program->Main.BackupWizardArea();
    case wRestoreWizard:
        return m_program->Main.RestoreWizardArea();
    case wInfo:
        return &m_program->Info;
    case wOptions:
        return &m_program->Options;
    default:
        return &m_program->Main;
    }
}

void TestWindowTexts::everyEntryReachesItsComponent_data()
{
    // Qt Test calls this before init(), when no program is running, so the rows are built from the
    // static array alone and carry just an index into it.
    QTest::addColumn<int>("list");
    for (int i = 0; i < kEntryListCount; ++i)
        QTest::newRow(kEntryLists[i].Name) << i;
}

void TestWindowTexts::everyEntryReachesItsComponent()
{
    QFETCH(int, list);
    const QString app = m_program->Manager->TargetApplication->AppName();
    const TEntryList& entries = kEntryLists[list];
    QObject* root = Root(entries.Window);
    QVERIFY(root);
    // A product's entry applied later wins over a common one for the same place.
    QList<TTranslationEntry> later;
    if (entries.Later)
        later = entries.Later(app);
    QStringList failures;
    for (const TTranslationEntry& entry : entries.Entries(app)) {
        // Only an entry of the same kind for the same component counts as a replacement: a later
        // Label entry does not excuse a wrong Caption. Names are compared without regard to case.
        const bool overridden = std::any_of(later.begin(), later.end(), [&](const auto& other) {
            return other.Kind == entry.Kind &&
                   other.Component.compare(entry.Component, Qt::CaseInsensitive) == 0;
        });
        QString expected;
        QString shown;
        const QString problem = ReadEntry(root, entry, &expected, &shown);
        // An entry that is overridden must still find a fitting component; only the comparison of
        // its text is dropped, since the later list has put another text there.
        if (!problem.isEmpty())
            failures << QStringLiteral("%1 (text %2): %3")
                            .arg(entry.Component)
                            .arg(entry.Id)
                            .arg(problem);
        else if (!overridden && shown != expected)
            failures << QStringLiteral("%1 shows \"%2\", not text %3 \"%4\"")
                            .arg(entry.Component, shown)
                            .arg(entry.Id)
                            .arg(expected);
    }
    QVERIFY2(failures.isEmpty(), Listed(failures).constData());
}

void TestWindowTexts::wizardFramesAndStartButtons()
{
    QStringList failures;
    // Collects a difference and goes on, so one run lists all the faults and does not stop at the
    // first.
    auto expect = [&](const QString& where, const QString& shown, const QString& expected) {
        if (shown != expected)
            failures << QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(where, shown, expected);
    };
    // Pages without a title of their own carry the wizard's.
    auto* backup = dynamic_cast<TBackupManager*>(m_program->Manager->BackupManager.get());
    auto* restore = dynamic_cast<TRestoreManager*>(m_program->Manager->RestoreManager.get());
    QVERIFY(backup && restore);
    const QList<QPair<TDMWizard*, uint16_t>> wizards = {
        {backup->BackupWizard(), kBackupWizardTitleId},
        {restore->RestoreWizard(), kRestoreWizardTitleId}};
    // The names of all pages that some list gives a title, in lower case to match the lookup
    // below. Their titles are compared in everyEntryReachesItsComponent(); a page with only a
    // subtitle entry is not in the set and must show the wizard's title.
    QSet<QString> ownTitles;
    for (const auto& list : {BackupWizardTexts(), KVBBackupWizardTexts(), RestoreWizardTexts(),
                             KVBRestoreWizardTexts()}) {
        for (const TTranslationEntry& entry : list) {
            if (entry.Kind == K::Title)
                ownTitles.insert(entry.Component.toLower());
        }
    }
    for (const auto& [wizard, titleId] : wizards) {
        QVERIFY(wizard);
        QVERIFY(wizard->PageCount() > 0);
        for (const TDMWizardPage* page : wizard->Pages()) {
            if (!ownTitles.contains(page->objectName().toLower()))
                expect(Describe(page) + QStringLiteral(" Title"), page->Title(),
                       GetString(titleId));
        }
        const QList<QPair<QPushButton*, uint16_t>> buttons = {{wizard->BackButton(), 1067},
                                                              {wizard->CancelButton(), 1066},
                                                              {wizard->NextButton(), 1065},
                                                              {wizard->FinishButton(), 1085},
                                                              {wizard->HelpButton(), 1157}};
        // The texts are checked twice, as properties of the wizard here and on the push buttons
        // below, because a property can hold the right text while the button still shows another.
        for (const TWizardButtonText& text : WizardButtonTexts()) {
            expect(Describe(wizard) + QLatin1Char(' ') + QString::fromLatin1(text.Property),
                   wizard->property(text.Property).toString(), GetString(text.Id));
        }
        for (const auto& [button, id] : buttons)
            expect(Describe(button), button->text(), GetString(id));
    }

    for (const TStartButtonText& text : KVBStartButtonTexts()) {
        auto* button = qobject_cast<TKVBStartButton*>(TTranslationManager::FindComponent(
            &m_program->Main, QString::fromLatin1(text.Component)));
        // Null stands for both cases, no component of that name and one of another class. The loop
        // goes on with the next button so that the rest is still checked.
        if (!button) {
            failures
                << QStringLiteral("no start button %1").arg(QString::fromLatin1(text.Component));
            continue;
        }
        expect(Describe(button), button->Caption(), GetString(text.Caption));
        expect(Describe(button) + QStringLiteral(" SubCaption"), button->SubCaption(),
               GetString(text.SubCaption));
        // The English pictures, normal and under the mouse.
        for (const QString& picture : {button->NormalPicture(), button->OverPicture()}) {
            // The path must contain the expected picture name and must also load; a right name for
            // a picture that is not there gives a null pixmap.
            if (!picture.contains(QString::fromLatin1(text.Picture)) || QPixmap(picture).isNull())
                failures << QStringLiteral("%1 shows no picture %2 (\"%3\")")
                                .arg(Describe(button), QString::fromLatin1(text.Picture), picture);
        }
    }

    // The three views must carry this list exactly: the same number of texts in the same order, as
    // the lists are compared as a whole.
    QStringList viewTexts;
    for (uint16_t id : KVBMailStoreViewTextIds())
        viewTexts << GetString(id);
    for (const char* name : {"saveMailStoreView", "loadMailStoreView", "viewerMailStoreView"}) {
        QObject* view =
            TTranslationManager::FindComponent(&m_program->Main, QString::fromLatin1(name));
        if (!view)
            failures << QStringLiteral("no mail store view %1").arg(QString::fromLatin1(name));
        else if (view->property("Texts").toStringList() != viewTexts)
            failures << QStringLiteral("%1 does not carry the mail store view texts")
                            .arg(Describe(view));
    }

    expect(QStringLiteral("options window title"), m_program->Options.windowTitle(),
           GetString(kOptionsFormTitleId));
    QObject* version = TTranslationManager::FindComponent(
        &m_program->Main, QStringLiteral("ViewerBackupAppVersionCap"));
    QString shown;
    // The null check stands first because ShownCaption() uses the object without testing it.
    if (!version || !ShownCaption(version, &shown))
        failures << QStringLiteral("no caption ViewerBackupAppVersionCap");
    else
        expect(Describe(version), shown,
               m_program->Manager->ProgramName + QLatin1Char(' ') +
                   GetString(kViewerProgramVersionId));
    QVERIFY2(failures.isEmpty(), Listed(failures).constData());
}

// Accepts what needs no entry in the table. "12.5 %" and "(2/5)" pass because they hold no letter;
// "V 7.1" needs the second pattern because its V is one. Names must match in full and in case,
// while a path only has to begin with the scratch home.
bool TestWindowTexts::IsData(const QString& text) const
{
    // Numbers, sizes, percentages and signs are not words of any language.
    static const QRegularExpression noWord(QStringLiteral("^[^\\p{L}]*$"));
    // The program's version as the main page writes it.
    static const QRegularExpression version(QStringLiteral("^V \\d+\\.\\d+$"));
    if (noWord.match(text).hasMatch() || version.match(text).hasMatch())
        return true;
    return Names().contains(text) || text.startsWith(m_env->Home());
}

// Built from the running program on each call, so it can be used only between Start() and
// cleanup(). The date is written in the short form of the default locale, and a date shown in
// another form would not be recognized.
QStringList TestWindowTexts::Names() const
{
    const TBackupAppManager& manager = *m_program->Manager;
    return {
        manager.ProgramName,
        manager.TargetApplication->AppName(),
        QLocale().toString(manager.ProgramFileDate, QLocale::ShortFormat),
        // The maker's name, which is not translated.
        QStringLiteral("Dunmarel Software"),
    };
}

bool TestWindowTexts::IsAccepted(const TTableTexts& table, const QString& text) const
{
    if (IsData(text) || table.Contains(text))
        return true;
    // A name before a text ("Kavoren Version").
    for (const QString& name : Names()) {
        // The blank is part of the comparison, so a word that merely begins with a name does not
        // pass. For "Kavoren Version" the name has 7 characters, and the rest from position 8,
        // "Version", is looked up. That rest must be a table text; data is not enough here.
        if (!name.isEmpty() && text.startsWith(name + QLatin1Char(' ')) &&
            table.Contains(text.mid(name.size() + 1)))
            return true;
    }
    return false;
}

bool TestWindowTexts::IsTableTextOrData(const TTableTexts& table, const QString& text) const
{
    // The whole text is tried before it is cut up, since a table text may itself contain commas,
    // dashes or brackets that would split it.
    if (IsAccepted(table, text))
        return true;
    // Texts put together from several, or with numbers beside them: "Accounts: 1/2
    // Folders: 3/4", a page title with its counter "(2/5)". Signs alone around one table
    // text ("Next >") make a text of their own; around a name they are part of the data.
    static const QRegularExpression separator(
        QStringLiteral("[^\\p{L}]*[^\\p{L}\\s][^\\p{L}]*|\\s{2,}"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    // all_of() is true for an empty list, so a text that leaves no parts must be turned down
    // before it gets there.
    if (parts.isEmpty())
        return false;
    // For "Next >" the only part is "Next" and there is no digit, so the table is not asked and
    // the text fails unless "Next" is data. A title with "(2/5)" behind it has digits and goes on
    // to the check below.
    if (parts.size() == 1 && !text.contains(digit))
        return IsData(parts.first()); // "\u00a9 <maker>"
    // Each part has to be accepted on its own; one unknown word among known texts makes the whole
    // text a fault.
    return std::all_of(parts.begin(), parts.end(),
                       [&](const QString& part) { return IsAccepted(table, part); });
}

void TestWindowTexts::everyShownTextIsATableText_data()
{
    // -1 opens nothing; the other values are a TMainButton or kOpenUpdatePanel, told apart in the
    // test by their number alone.
    QTest::addColumn<int>("opened");
    // What the user opens from the main page first; its code loads texts of its own.
    QTest::newRow("start-up") << -1;
    QTest::newRow("backup wizard") << int(TMainButton::Backup);
    QTest::newRow("automatic backup wizard") << int(TMainButton::AutoBackup);
    QTest::newRow("restore wizard") << int(TMainButton::Restore);
    QTest::newRow("viewer") << int(TMainButton::Viewer);
    QTest::newRow("update panel") << kOpenUpdatePanel;
}

void TestWindowTexts::everyShownTextIsATableText()
{
    QFETCH(int, opened);
    // The panel is reached through the menu and the others through their start buttons, the way a
    // user would, so that the code which loads their texts really runs.
    if (opened == kOpenUpdatePanel)
        m_program->Main.MenuAction(TMenuItem::ExtrasUpdate)->trigger();
    else if (opened >= 0)
        m_program->Main.StartButton(TMainButton(opened))->click();
    if (opened >= 0) {
        const TBackupAppMainForm& main = m_program->Main;
        // Both backup buttons lead to the same wizard area, which is why the last branch serves
        // the two of them.
        QWidget* area = opened == kOpenUpdatePanel            ? main.UpdatePanel()
                        : opened == int(TMainButton::Restore) ? main.RestoreWizardArea()
                        : opened == int(TMainButton::Viewer)  ? main.ViewerPanel()
                                                              : main.BackupWizardArea();
        // Without this check a click that opened nothing would let the row pass on the texts of
        // the start-up alone.
        QVERIFY(area->isVisible());
    }
    const TTableTexts table;
    // Created by the test because the program object is not asked for one here. It lives on the
    // stack and is gone before cleanup() destroys the main form that is its parent.
    TReportDlg report(&m_program->Main);
    const QList<QWidget*> windows = {&m_program->Main, &m_program->Options, &m_program->Info,
                                     &report.Form()};
    QStringList failures;
    // Shared by all four windows, so a dialog that is a child of the main form is reported once,
    // under the first window that reaches it.
    QSet<const QObject*> seen;
    for (QWidget* window : windows) {
        for (const TShownText& shown : WindowTexts(window, seen)) {
            if (!IsTableTextOrData(table, shown.Text))
                failures << QStringLiteral("not a string-table text: %1: \"%2\"")
                                .arg(shown.Where, shown.Text);
        }
    }
    QVERIFY2(failures.isEmpty(), Listed(failures).constData());
}

// Supplies main() with an application object, which the widgets need. The generated file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestWindowTexts)
#include "TestWindowTexts.moc"
