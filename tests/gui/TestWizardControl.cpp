// The wizard control and the selection and status frames on their own, without a backup.

#include "gui/wizard/DMWizard.h"
#include "gui/wizard/SelectionFrames.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

namespace {

// A wizard with the pages given by their Active flags, each holding one line edit.
struct Pages
{
    // The order tests rely on this object staying where it is: the handlers set in the constructor
    // capture its address, so a Pages must not be copied or moved.
    TDMWizard Wizard;
    QList<TDMWizardPage*> List;
    QStringList Events;

    explicit Pages(const QList<bool>& active)
    {
        // With four flags, i = 0 creates page3 with index 30 and i = 3 creates page0 with index 0.
        // Prepending restores the order, so List[k] is the page named "page<k>" and belongs to
        // active[k].
        for (int i = 0; i < active.size(); ++i) {
            // Registered in reverse to show that the order is the index, not the registration.
            const int index = int(active.size()) - 1 - i;
            auto* page = new TDMWizardPage(&Wizard, index * 10);
            page->setObjectName(QStringLiteral("page%1").arg(index));
            page->SetTitle(QStringLiteral("T%1").arg(index));
            page->SetPageType(QStringLiteral("Type%1").arg(index));
            page->SetActive(active[index]);
            auto* edit = new QLineEdit(page);
            edit->setObjectName(QStringLiteral("edit%1").arg(index));
            List.prepend(page);
        }
        // Each handler appends one word to Events, so a test can compare the complete sequence of
        // notifications and notice a missing, extra or misplaced one.
        Wizard.OnNextChange = [this](TDMWizard*) { Events << QStringLiteral("next"); };
        Wizard.OnCancelClick = [this](TDMWizard*) { Events << QStringLiteral("cancel"); };
        Wizard.OnFinishClick = [this](TDMWizard*) { Events << QStringLiteral("finish"); };
        Wizard.OnHelpClick = [this](TDMWizard*, int index, const QString& url) {
            Events << QStringLiteral("help %1 %2").arg(index).arg(url);
        };
        // isVisible() is true only when the ancestors are shown as well, so without this call the
        // button checks in the tests would fail for every button expected to be visible.
        Wizard.show();
    }
    QString Shown() const
    {
        return Wizard.ActivePage() ? Wizard.ActivePage()->objectName() : QStringLiteral("none");
    }
};

} // namespace

class TestWizardControl : public QObject
{
    Q_OBJECT

private slots:
    void pageCounterSkipsInactivePages()
    {
        // page1 is inactive, so three pages count. Going forward from page0 lands on page2, which
        // is titled as the second of three rather than the third of four.
        Pages p({true, false, true, true});
        QCOMPARE(p.Shown(), QStringLiteral("page0"));
        QCOMPARE(p.Wizard.TitleLabel()->text(), QStringLiteral("T0 (1/3)"));
        QVERIFY(!p.Wizard.BackButton()->isVisible());
        QVERIFY(p.Wizard.NextButton()->isVisible());
        QVERIFY(!p.Wizard.FinishButton()->isVisible());
        p.Wizard.GoNext();
        QCOMPARE(p.Shown(), QStringLiteral("page2"));
        QCOMPARE(p.Wizard.TitleLabel()->text(), QStringLiteral("T2 (2/3)"));
        p.Wizard.GoNext();
        QCOMPARE(p.Wizard.TitleLabel()->text(), QStringLiteral("T3 (3/3)"));
        // On the last active page Finish replaces Next. The two are never expected to be visible
        // together.
        QVERIFY(p.Wizard.FinishButton()->isVisible());
        QVERIFY(!p.Wizard.NextButton()->isVisible());
        QVERIFY(p.Wizard.BackButton()->isVisible());
        p.Wizard.GoBack();
        QCOMPARE(p.Shown(), QStringLiteral("page2"));
        // The page counter follows Active at once.
        p.List[1]->SetActive(true);
        // page1 lies before the shown page, so activating it moves page2 from second of three to
        // third of four without any change of page.
        QCOMPARE(p.Wizard.TitleLabel()->text(), QStringLiteral("T2 (3/4)"));
        // The first control of the shown page has the focus.
        QVERIFY(p.Wizard.focusWidget());
        QCOMPARE(p.Wizard.focusWidget()->objectName(), QStringLiteral("edit2"));
    }

    void refusedNextKeepsThePage()
    {
        Pages p({true, true});
        // The handler answers through its reference parameter. A refusal must also suppress
        // OnNextChange, which is why Events is still empty after the first click.
        p.Wizard.OnNextChanging = [](TDMWizard*, bool& cancel) { cancel = true; };
        p.Wizard.NextButton()->click();
        QCOMPARE(p.Shown(), QStringLiteral("page0"));
        QVERIFY(p.Events.isEmpty());
        // An unset handler counts as consent, so the same click now goes through and is logged
        // once.
        p.Wizard.OnNextChanging = nullptr;
        p.Wizard.NextButton()->click();
        QCOMPARE(p.Shown(), QStringLiteral("page1"));
        QCOMPARE(p.Events, QStringList{QStringLiteral("next")});
    }

    void noActivePage()
    {
        // Without an active page the wizard has no current page, even after ShowFirstPage().
        // Navigating, or asking for an inactive page directly, is a programming error and throws
        // instead of being ignored.
        Pages p({false, false});
        p.Wizard.ShowFirstPage();
        QCOMPARE(p.Shown(), QStringLiteral("none"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, p.Wizard.GoNext());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, p.Wizard.SetActivePage(p.List[0]));
    }

    void pageButtonsAndKeys()
    {
        Pages p({true, true});
        p.List[0]->SetHelpURL(QStringLiteral("Backup.html#DataSelection"));
        p.List[1]->VisibleButtons = {wbtBack, wbtNextOrFinish};
        p.Wizard.ShowFirstPage();
        QVERIFY(p.Wizard.HelpButton()->isEnabled());
        // The keys are sent to the line edit, not to the wizard, to prove that they work while a
        // control on the page has the focus.
        auto* edit = p.List[0]->findChild<QLineEdit*>();
        QTest::keyClick(edit, Qt::Key_F1);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(p.Shown(), QStringLiteral("page1"));
        // This page allows no Cancel and has no help.
        QVERIFY(!p.Wizard.CancelButton()->isVisible());
        QVERIFY(!p.Wizard.HelpButton()->isEnabled());
        auto* second = p.List[1]->findChild<QLineEdit*>();
        // Cancel is left out of this page's VisibleButtons, so Escape must add nothing to Events.
        // Enter then finishes, because page1 is the last page.
        QTest::keyClick(second, Qt::Key_Escape);
        QTest::keyClick(second, Qt::Key_Enter);
        // One "cancel" stands for two presses of Escape: the first page accepted it and the second
        // did not. The first also left the wizard on page0, since Return could still move on from
        // there.
        QCOMPARE(p.Events, (QStringList{QStringLiteral("help 0 Backup.html#DataSelection"),
                                        QStringLiteral("cancel"), QStringLiteral("next"),
                                        QStringLiteral("finish")}));
    }

    void nextAndFinishShareOnePlace()
    {
        Pages p({true, true});
        // Both buttons take the width of the wider caption. Otherwise the button row would shift
        // when Finish takes the place of Next on the last page.
        p.Wizard.SetFinishCaption(QStringLiteral("A much longer finish caption"));
        QCOMPARE(p.Wizard.NextButton()->minimumWidth(), p.Wizard.FinishButton()->minimumWidth());
        QVERIFY(p.Wizard.NextButton()->minimumWidth() >=
                p.Wizard.FinishButton()->sizeHint().width());
    }

    void dataSelectionAllAndNone()
    {
        TTBDataSelection1Frame frame;
        QVector<QCheckBox*> boxes;
        // The array is indexed by category number, with null in the slots that have no check box
        // here. Callers that walk it must test for null, whereas GetCheckBox() throws for such a
        // number.
        frame.GetCheckBoxArray(boxes);
        QCOMPARE(boxes.size(), 24);
        // The mail folder categories are chosen elsewhere.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(boxes[i], nullptr);
        QCOMPARE(frame.GetCheckBox(22)->objectName(), QStringLiteral("CookieSettingsCB"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, frame.GetCheckBox(3));
        QVERIFY(frame.InfoLb->text().isEmpty());

        // Calendars greyed as for a profile without them.
        frame.GetCheckBox(12)->setEnabled(false);
        // Clearing everything first makes the next check meaningful: category 12 can only be
        // unchecked afterwards if "select all" passed over the disabled box.
        frame.SelectNoneBt->click();
        for (int i = 5; i < 24; ++i)
            QVERIFY(!frame.IsCategoryChecked(i));
        frame.SelectAllBt->click();
        for (int i = 5; i < 24; ++i)
            QCOMPARE(frame.IsCategoryChecked(i), i != 12);
        // SetSelection() replaces the whole selection. It checks category 12, which the button had
        // left alone, and clears category 7, which the button had checked.
        TBoolArray flags(24, false);
        flags[12] = true;
        QVERIFY(frame.SetSelection(flags));
        QVERIFY(frame.IsCategoryChecked(12));
        QVERIFY(!frame.IsCategoryChecked(7));
    }

    void statusLinesFollowEnabled()
    {
        TTBStatusLabelFrame frame;
        QCOMPARE(frame.Count(), 24);
        QCOMPARE(frame.GetLabel(22)->objectName(), QStringLiteral("CookieSettingsLb"));
        QCOMPARE(frame.GetLabel(23)->objectName(), QStringLiteral("IESiteSettingsLb"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, frame.GetLabel(24));
        TDMGlyphLabel* label = frame.GetLabel(0);
        // Starting from gsActive shows that DisableAll() overrides a status already set, and that
        // enabling the label again gives gsDefault instead of bringing gsActive back.
        label->SetGlyphStatus(gsActive);
        frame.DisableAll();
        QCOMPARE(label->GlyphStatus(), gsDisabled);
        label->setEnabled(true);
        QCOMPARE(label->GlyphStatus(), gsDefault);
    }
};

// The widgets need a QApplication, which this macro creates. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestWizardControl)
#include "TestWizardControl.moc"
