/*
 * Builds the lists that pair named window components with string table ids, so that wording and
 * placement are data and the code applying them stays general. Each function returns a fresh list
 * by value and keeps no state, so the calls can come in any order and a caller may change its copy
 * freely. The KVB lists add rows to the common ones and do not repeat them. Most rows go through
 * name lookup, where a mistyped component is merely skipped, so a wrong name shows up only as an
 * untranslated control.
 */
#include "app/TranslationTable.h"

namespace {

using K = TTranslationKind;

} // namespace

QList<TTranslationEntry> MainFormTexts()
{
    // Rows fill TTranslationEntry by position: component, kind, id, arguments. Reordering the
    // struct's fields would therefore affect each table. The trailing empty braces mean no
    // arguments, which only Fmt rows need. The menu headings are Caption rows because they are
    // buttons, while the items below them are actions and need Menu; a kind that does not fit the
    // component's class gets the row skipped.
    return {
        {"mainHeadlineLb", K::Caption, 10600, {}},
        {"ProgramMenuBt", K::Caption, 1153, {}},
        {"ProgramMenuOptionsBt", K::Menu, 1155, {}},
        {"ProgramMenuCloseBt", K::Menu, 1063, {}},
        {"HelpMenuBt", K::Caption, 1157, {}},
        {"HelpMenuHelpBt", K::Menu, 1158, {}},
        {"HelpMenuWebpageBt", K::Menu, 1159, {}},
        {"HelpMenuFAQBt", K::Menu, 1160, {}},
        {"HelpMenuSendMailBt", K::Menu, 1161, {}},
        {"HelpMenuInfoBt", K::Menu, 1152, {}},
        {"ExtrasMenuBt", K::Caption, 1162, {}},
        {"ExtrasMenuUpdateBt", K::Menu, 1163, {}},
    };
}

// Most pages get only a subtitle here, and their titles come from KVBBackupWizardTexts.
// saveParamInfoPage is the exception with two rows, which do not clash because Title and SubTitle
// set different properties.
QList<TTranslationEntry> BackupWizardTexts()
{
    // The kind cannot be read off the CB ending: saveEncryptCB takes a Caption,
    // saveSourceProfileCB a LabelColon. The colon kinds add ":" themselves, so the stored string
    // must not end in one, or "Name:" would show as "Name::". Ids 1089 and 1090 each serve an
    // input field and its line on the completion page, so rewording either string changes both
    // places.
    return {
        {"saveParamInfoPage", K::Title, 10751, {}},
        {"saveParamInfoPage", K::SubTitle, 10755, {}},
        {"ParamInfoHtmlLb", K::Html, 10770, {}},
        {"saveShowParamfileInfoPageCB", K::Caption, 1086, {}},
        {"saveProfileSelectionPage", K::SubTitle, 10757, {}},
        {"saveSourceProfileCB", K::LabelColon, 1175, {}},
        {"saveDataSelectionPage", K::SubTitle, 10752, {}},
        {"savePFCEPage", K::SubTitle, 10753, {}},
        {"savePFCEHeadline1Lb", K::Caption, 10772, {}},
        {"savePFCEInfo1Lb", K::Caption, 10773, {}},
        {"savePathEdit", K::LabelColon, 1089, {}},
        {"saveFilenameEdit", K::LabelColon, 1090, {}},
        {"saveCommentEdit", K::LabelColon, 1091, {}},
        {"savePFCEHeadline2Lb", K::Caption, 1087, {}},
        {"saveEncryptCB", K::Caption, 10774, {}},
        {"saveEncrypLb1", K::Caption, 10775, {}},
        {"savePasswordEdit", K::LabelColon, 1092, {}},
        {"saveVerifyPasswordEdit", K::LabelColon, 1093, {}},
        {"saveCompletePage", K::SubTitle, 10754, {}},
        {"saveCompletePageFolderCap", K::CaptionColon, 1089, {}},
        {"saveCompletePageFilenameCap", K::CaptionColon, 1090, {}},
        {"saveCompletePageStatusCap", K::CaptionColon, 1095, {}},
    };
}

QList<TTranslationEntry> RestoreWizardTexts()
{
    // Id 1106 labels both the target profile box and the profile line on the completion page,
    // which keeps the two wordings equal. Ids 1090 and 1095 are shared with the backup wizard, so
    // editing those strings affects both wizards.
    return {
        {"loadBackupSelectionPage", K::SubTitle, 10801, {}},
        {"loadBackupSelectionInfoLb", K::Caption, 10820, {}},
        {"loadPathEdit", K::LabelColon, 1104, {}},
        {"loadBackupFileCB", K::LabelColon, 1105, {}},
        {"loadTargetProfileCB", K::LabelColon, 1106, {}},
        {"loadCompletePage", K::SubTitle, 10804, {}},
        // The backup wizard's "Save under location" would misname the folder a restore reads.
        {"loadCompletePageFolderCap", K::CaptionColon, 10812, {}},
        {"loadCompletePageFilenameCap", K::CaptionColon, 1090, {}},
        {"loadCompletePageProfileCap", K::CaptionColon, 1106, {}},
        {"loadCompletePageStatusCap", K::CaptionColon, 1095, {}},
    };
}

QList<TTranslationEntry> ViewerTexts()
{
    // Names mix "viewer" and "Viewer" at the start, which works because the lookup ignores letter
    // case. ViewerCommentEdit uses 1091 without a colon, while the backup wizard shows the same
    // string with one; the difference lies in the kind, not in the string.
    return {
        {"viewerHeadlineLb", K::Caption, 1107, {}},
        {"ViewerOverviewTS", K::Caption, 10850, {}},
        {"ViewerDetailsTS", K::Caption, 10851, {}},
        {"ViewerCheckFileTS", K::Caption, 10855, {}},
        {"ViewerPathEdit", K::LabelColon, 1104, {}},
        {"ViewerFileCB", K::LabelColon, 1105, {}},
        {"viewerHelpBt", K::Caption, 1157, {}},
        {"ViewerRestoreBt", K::Caption, 1109, {}},
        {"ViewerDeleteBt", K::Caption, 1110, {}},
        {"ViewerCloseBt", K::Caption, 1067, {}},
        {"viewerSourceAppCap", K::Caption, 1165, {}},
        {"viewerWinVerCap", K::Caption, 1113, {}},
        {"viewerSourceProfileCap", K::Caption, 1183, {}},
        {"viewerDateCap", K::Caption, 1115, {}},
        {"viewerCryptCap", K::Caption, 1116, {}},
        {"viewerSizeCap", K::Caption, 1117, {}},
        {"viewerUZipSizeCap", K::Caption, 10854, {}},
        {"ViewerCommentEdit", K::Label, 1091, {}},
        {"ViewerChangeCommentBt", K::Caption, 1118, {}},
        {"ViewerCheckInfoLb", K::Html, 10856, {}},
        {"ViewerCheckStatusCapLb", K::CaptionColon, 1095, {}},
        {"ViewerCheckResultCapLb", K::CaptionColon, 1180, {}},
        {"ViewerRunCheckBt", K::Caption, 1181, {}},
    };
}

QList<TTranslationEntry> UpdatePanelTexts()
{
    // Both ids are shared: 1157 also labels the help buttons of the viewer and the wizards, and
    // 1067 also serves ViewerCloseBt and BackCaption.
    return {
        {"updateHelpBt", K::Caption, 1157, {}},
        {"updateBackBt", K::Caption, 1067, {}},
    };
}

// Kept apart from the panel's own two buttons. Names such as HeadlineLb are general, so which
// component they hit depends on the root they are searched below.
QList<TTranslationEntry> UpdateAssistantFrameTexts()
{
    return {
        {"HeadlineLb", K::Caption, 3020, {}},
        {"InfoTextLb", K::Caption, 3021, {}},
        {"CurrentVersionCapLb", K::Caption, 3022, {}},
        {"ServerVersionCapLb", K::Caption, 3023, {}},
        {"ServerVersionDateCapLb", K::Caption, 3024, {}},
        {"UpdateTypeCapLb", K::Caption, 3025, {}},
        {"InfoMemoCapLb", K::Caption, 1121, {}},
        {"updateSearchBt", K::Caption, 1169, {}},
        {"updateDownloadBt", K::Caption, 1170, {}},
    };
}

QList<TTranslationEntry> InfoScreenTexts()
{
    // Only the captions are set here; the values shown beside them are not part of the table.
    return {
        {"versionCapLb", K::CaptionColon, 1078, {}},
        {"buildCapLb", K::CaptionColon, 1079, {}},
        {"copyrightCapLb", K::CaptionColon, 1080, {}},
        {"authorCapLb", K::CaptionColon, 1081, {}},
    };
}

// The app argument is copied into the argument lists of four Fmt rows, so the name must be known
// before the call, and a list already built does not follow a later change.
QList<TTranslationEntry> OptionsFormTexts(const QString& app)
{
    // Arguments must stand in the order the string expects: 10635 gets ".kvb" first and ".kvp"
    // second. A translation of a Fmt string has to keep its placeholders. CaptionCapColon lets
    // 1054 be stored in lower case, so "abc" would appear as "Abc:".
    return {
        {"FilesTab", K::Caption, 1130, {}},
        {"FoldersTab", K::Caption, 1132, {}},
        {"SecurityTab", K::Caption, 1135, {}},
        {"AutoBackupTab", K::Caption, 10625, {}},
        {"UpdatesTab", K::Caption, 1137, {}},
        {"CompressionTab", K::Caption, 1144, {}},
        {"MessagesTab", K::Caption, 1143, {}},
        {"LBRTab", K::Caption, 10626, {}},
        {"filesLabel1", K::Fmt, 10635, {QStringLiteral(".kvb"), QStringLiteral(".kvp")}},
        {"filesLabel2", K::Caption, 10640, {}},
        {"OpenFileInViewerRB", K::Caption, 10641, {}},
        {"OpenFileInRestoreRb", K::Caption, 10642, {}},
        {"foldersLabel1", K::Fmt, 10645, {app}},
        {"TempDirEdit", K::Label, 10646, {}},
        {"DefaultBackupDirEdit", K::Label, 1104, {}},
        {"DefaultRestoreDirEdit", K::Label, 1109, {}},
        {"foldersLabel2", K::Caption, 10647, {}},
        {"securityLabel1", K::Caption, 10650, {}},
        {"DoCRCCheckCB", K::Caption, 10651, {}},
        {"securityLabel2", K::Caption, 10654, {}},
        {"DoEncryptionCB", K::Caption, 10655, {}},
        {"autoBackupLabel1", K::Caption, 10668, {}},
        {"DoSilenteBackupCB", K::Caption, 10669, {}},
        {"autoBackupLabel2", K::Caption, 10670, {}},
        {"DoDeleteAgeCB", K::Caption, 10671, {}},
        {"DoDeleteCountCB", K::Caption, 10672, {}},
        {"updatesLabel1", K::Caption, 10675, {}},
        {"DoUpdateSearchCB", K::Caption, 10676, {}},
        {"updatesLabel2", K::Caption, 10677, {}},
        {"UseProxySettingsCB", K::Caption, 10678, {}},
        {"ProxyNameEdit", K::Label, 1148, {}},
        {"proxyPortEdit", K::Label, 1150, {}},
        {"ProxyUsernameEdit", K::Label, 1147, {}},
        {"ProxyPasswordEdit", K::Label, 1092, {}},
        {"compressionInfoLb", K::Html, 10680, {}},
        {"compressionLevelLb", K::Caption, 10681, {}},
        {"messagesInfoLb", K::Caption, 10690, {}},
        {"ShowAppActiveMsgCB", K::Fmt, 10691, {app}},
        {"ShowOverrideBackupMsgCB", K::Caption, 10692, {}},
        {"ShowOverrideExistingMsgCB", K::Fmt, 10693, {app}},
        {"ShowConfirmCancelMsgCB", K::Caption, 10694, {}},
        {"showParamfileInfoPageCB", K::Caption, 10695, {}},
        {"lbrLabel1", K::Fmt, 10700, {app}},
        {"lbrInstalledCapLb", K::Caption, 10701, {}},
        {"lbrVersionCapLb", K::CaptionColon, 1078, {}},
        {"lbrRunningCapLb", K::CaptionCapColon, 1054, {}},
        {"LBRDoAutoRunCB", K::Caption, 10702, {}},
    };
}

QList<TWizardButtonText> WizardButtonTexts()
{
    // The first field is a property name on the wizard, not a component name. Qt matches property
    // names with letter case, so these must be spelled exactly as the wizard declares them.
    return {{"BackCaption", 1067},
            {"CancelCaption", 1066},
            {"NextCaption", 1065},
            {"FinishCaption", 1085},
            {"HelpCaption", 1157}};
}

QList<TStartButtonText> KVBStartButtonTexts()
{
    // Each row holds two neighbouring ids, such as 10601 and 10602. Both are plain numbers, so
    // swapping them would still compile.
    return {
        {"StartBackupBt", 10601, 10602, "KVB_EN_BackupBt"},
        {"StartRestoreBt", 10603, 10604, "KVB_EN_RestoreBt"},
        {"startViewerBt", 10605, 10606, "KVB_EN_ViewerBt"},
        {"StartAutoBackupBt", 10607, 10608, "KVB_EN_AutoBackupBt"},
    };
}

QList<TTranslationEntry> KVBBackupWizardTexts()
{
    // The first four titles reuse the subtitle ids of BackupWizardTexts, for example 10757 for
    // saveProfileSelectionPage, so with both lists applied such a page carries the same string
    // twice. The mail store page gets a title only.
    return {
        {"saveProfileSelectionPage", K::Title, 10757, {}},
        {"saveDataSelectionPage", K::Title, 10752, {}},
        {"savePFCEPage", K::Title, 10753, {}},
        {"saveCompletePage", K::Title, 10754, {}},
        {"saveMailStoreSelectionPage", K::Title, 24400, {}},
        {"saveProfileSelectionInfoLb", K::Html, 24430, {}},
        {"savePortableSelectionHeadlineLb", K::Caption, 24431, {}},
        {"savePortableSelectionInfoLb", K::Html, 24432, {}},
        {"saveTBPortableSearchPathEditBt", K::Caption, 24433, {}},
        {"saveMailStoreSelectionInfoLb", K::Html, 24434, {}},
    };
}

QList<TTranslationEntry> KVBRestoreWizardTexts()
{
    // Ids 10801 and 10804 repeat the common subtitles as titles, and 24400 is the same title as on
    // the backup wizard's mail store page.
    return {
        {"loadBackupSelectionPage", K::Title, 10801, {}},
        {"loadCompletePage", K::Title, 10804, {}},
        {"loadMailStoreSelectionPage", K::Title, 24400, {}},
        {"loadDataSelectionPage", K::Title, 10802, {}},
        {"loadDatafileSelectionInfoLb", K::Html, 24415, {}},
    };
}

QList<TTranslationEntry> KVBViewerTexts()
{
    // The outer braces are the list and the inner ones its single entry, so both pairs are needed.
    return {{"viewerMailStoresTS", K::Caption, 1196, {}}};
}

QList<TTranslationEntry> KVBOptionsFormTexts()
{
    // TBPortableTab names a tab page, so it takes a Caption like the common tabs in
    // OptionsFormTexts.
    return {
        {"TBPortableTab", K::Caption, 24450, {}},
        {"TBPortableInfoLb", K::Html, 24451, {}},
        {"TBPortableAddBt", K::Caption, 1198, {}},
        {"TBPortableDeleteBt", K::Caption, 1111, {}},
        {"TBPortableTestBt", K::Caption, 1197, {}},
    };
}

// Bare ids without component or kind, so they cannot be passed to Apply as they stand.
QList<uint16_t> KVBMailStoreViewTextIds()
{
    // The order is not numeric: 1195 stands before 1194, and 10088 before 24465. Do not sort the
    // list or insert in the middle without checking its users, since code reading by position
    // would then pick other texts.
    return {24020, 24021, 24022, 24023, 24024, 10088, 24465, 24466, 24467, 24468,
            24469, 1186,  1132,  1187,  1188,  1189,  1192,  1195,  1194,  1204, 10813};
}
