#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>

// Kinds of the maker's message dialog; the value selects title and icon.
enum class TDMMsgDlgType : int {
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
    Custom = 4,
};

// Buttons of the message dialogs, in the order in which a dialog lays them out.
enum class TDMMsgDlgBtn : int {
    Yes = 0,
    No = 1,
    OK = 2,
    Cancel = 3,
    Abort = 4,
    Retry = 5,
    Ignore = 6,
    All = 7,
    NoToAll = 8,
    YesToAll = 9,
    Help = 10,
    Close = 11,
    IgnoreAll = 12,
};
constexpr int kDMMsgDlgBtnCount = 13;

// Results of a message dialog: what the button that closed it stands for.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrClose = 11,
    mrIgnoreAll = 12,
};

// A set of dialog buttons, stored as 16 bits (bit n = button value n).
class TDMMsgDlgButtons
{
public:
    constexpr TDMMsgDlgButtons() = default;
    constexpr TDMMsgDlgButtons(std::initializer_list<TDMMsgDlgBtn> buttons)
    {
        for (TDMMsgDlgBtn b : buttons)
            m_bits = uint16_t(m_bits | Bit(b));
    }
    static constexpr TDMMsgDlgButtons FromBits(uint16_t bits)
    {
        TDMMsgDlgButtons set;
        set.m_bits = uint16_t(bits & ((1u << kDMMsgDlgBtnCount) - 1));
        return set;
    }

    constexpr bool Contains(TDMMsgDlgBtn b) const { return (m_bits & Bit(b)) != 0; }
    constexpr void Include(TDMMsgDlgBtn b) { m_bits = uint16_t(m_bits | Bit(b)); }
    constexpr void Exclude(TDMMsgDlgBtn b) { m_bits = uint16_t(m_bits & ~Bit(b)); }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr uint16_t Bits() const { return m_bits; }
    int Count() const;
    constexpr bool operator==(const TDMMsgDlgButtons&) const = default;

private:
    static constexpr uint16_t Bit(TDMMsgDlgBtn b) { return uint16_t(1u << int(b)); }
    uint16_t m_bits = 0;
};

// The button's control name ("Yes", "NoToAll"...), caption text id and result.
QString DMButtonName(TDMMsgDlgBtn button);
uint16_t DMButtonCaptionId(TDMMsgDlgBtn button);
QString DMButtonCaption(TDMMsgDlgBtn button);
int DMButtonResult(TDMMsgDlgBtn button);

// The window title of a dialog kind; Custom gives the application's title.
QString DMDialogTitle(TDMMsgDlgType kind);
// The application's title, as plain message boxes show it.
QString ApplicationTitle();

enum class TMessageStyle {
    SystemBox, // the system's message box: title, icon, text, OK or OK and Cancel
    DMDialog,  // the maker's dialog, with do-not-show-again box and help link
};

enum class TMessageIcon { None, Exclamation, Stop, Information, Question };

// One message to show, complete with its final text: the service only presents it.
struct TMessageRequest
{
    TMessageStyle Style = TMessageStyle::SystemBox;
    uint16_t Id = 0; // string id of the text, 0 when it has none
    QString Title;
    QString Text;
    TMessageIcon Icon = TMessageIcon::None;
    TDMMsgDlgType Kind = TDMMsgDlgType::Custom; // dialog kind (DMDialog only)
    TDMMsgDlgButtons Buttons{TDMMsgDlgBtn::OK};
    bool NoMoreActive = false;  // the dialog offers the do-not-show-again box
    bool NoMoreChecked = false; // its initial state
    QString RegistryKey;        // where the choice is kept (for display only)
    QString HelpFile;           // empty: no help link
    QString HelpTopic;

    // Whether the user has a choice to make: some closing button other than OK.
    bool IsQuestion() const;
};

struct TMessageReply
{
    int Result = mrNone;        // result of the closing button
    bool NoMoreChecked = false; // state of the do-not-show-again box when closed
};

// Shows messages. The GUI shows dialogs, the command line prints and answers by policy, tests
// answer by script. Show may be called from any thread.
class IMessageService
{
public:
    virtual ~IMessageService() = default;
    virtual TMessageReply Show(const TMessageRequest& request) = 0;
};

// The process's current service. Without one installed, messages go to the console and
// questions are answered no.
IMessageService& GetMessageService();
// Installs service (not owned; nullptr: back to the console default) and returns the one that
// was installed before, or nullptr when that was the default.
IMessageService* SetMessageService(IMessageService* service);
