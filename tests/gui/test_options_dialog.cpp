// The "OPTIONS" dialog: what it shows from the settings, OK's rules in order
// (check boxes stored first, the COM port 1 to 10, change detection without
// regard to letter case, the Initialize box read into the five commands), the
// boxes on the way, the typing limits, and Browse.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>
#include <string>

#include "base/app_context.h"
#include "app/ini.h"
#include "app/settings.h"
#include "dialogs.h"
#include "modem/caller_id_command.h"
#include "options_dialog.h"
#include "owner_recording_front_end.h"
#include "support/temp_dir.h"
#include "support/test_session.h"

namespace {

// Text longer than the field is cut to size - 1 characters and still ends in a null. The "%s"
// keeps a percent sign in the text, as in a modem command, from being read as a format.
void Set(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text); }

// The starting point the expected values below are written against: port 3, three commands, and
// slots 3 and 4 expected to be empty. Changing a value here means changing the data rows that name
// it.
void DefaultSettings(Session& session) {
  ResetSession(session);
  session.app.comPort = 3;
  Set(session.app.answerCmd, sizeof session.app.answerCmd, "ATH1");
  Set(session.app.hangupCmd, sizeof session.app.hangupCmd, "ATH0");
  Set(session.app.initCmds[0], 64, "ATE0");
  Set(session.app.initCmds[1], 64, "ATH0");
  Set(session.app.initCmds[2], 64, "AT#CID=1");
  Set(session.app.areaCodePath, sizeof session.app.areaCodePath, "/home/me/areacodes.txt");
}

// The input OK would read from a dialog showing the current settings.
OptionsInput Unchanged(const Session& session) {
  // Zeroed first, so the three check boxes read as unticked, which matches the session as long as
  // a case has not ticked one itself.
  OptionsInput input;
  memset(&input, 0, sizeof input);
  // The port is fixed text, not taken from the session, so the result means "no change" just while
  // the session's port is 3.
  Set(input.com, sizeof input.com, "3");
  Set(input.areaCode, sizeof input.areaCode, session.app.areaCodePath);
  Set(input.answer, sizeof input.answer, session.app.answerCmd);
  Set(input.hangup, sizeof input.hangup, session.app.hangupCmd);
  // Room for five full slots: 63 characters plus CR LF is 65, five times that is 325, and the
  // ending null makes 326.
  char init[330];
  FormatInitCommands(session.app.initCmds, init, sizeof init);
  Set(input.init, sizeof input.init, init);
  return input;
}

// Hands back a std::string so that QCOMPARE compares the text of a slot and not the address of a
// char array.
std::string Slot(const Session& session, int i) { return session.app.initCmds[i]; }

QString ChosenPath;
QString ChooserInitial;
QWidget* ChooserOwner = nullptr;
int ChooserCalls = 0;
QString FakeChooser(QWidget* owner, const QString& initial) {
  ChooserCalls++;
  ChooserOwner = owner;
  ChooserInitial = initial;
  return ChosenPath;
}

// Focus checks need an active window, since QApplication::focusWidget() is null without one.
// Returns false if the window does not become active in time, so callers wrap it in QVERIFY and
// stop there.
bool ShowActive(QWidget* dialog) {
  dialog->show();
  dialog->activateWindow();
  return QTest::qWaitForWindowActive(dialog);
}

}  // namespace

// Qt Test runs each private slot as a case, once per row when a slot of the same name ending in
// _data supplies rows. The names init and cleanup are reserved: they run around every case and
// every row, so no row sees the settings another one stored.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    DefaultSettings(session);
    // The fixture owns the front end and SetFrontEnd gets a bare pointer to it. Boxes and beeps
    // start from empty lists here, which is why cases can compare exact counts.
    ui_ = std::make_unique<OwnerRecordingFrontEnd>();
    SetFrontEnd(ui_.get());
    ChosenPath.clear();
    ChooserInitial.clear();
    ChooserOwner = nullptr;
    ChooserCalls = 0;
    SetOpenFileChooser(&FakeChooser);
  }

  // Runs after a failed case too. Both hooks are taken out here because the next init destroys the
  // old front end when it assigns the new one, and a pointer left behind would then dangle.
  void cleanup() {
    SetOpenFileChooser(nullptr);
    SetFrontEnd(nullptr);
  }

  void showsTheSettings() {
    // One box on and the other off, so a dialog that mixed up the two settings would fail.
    session.app.hang800 = 1;
    session.app.hang900 = 0;
    session.app.nameEqNumber = 7;  // any non-zero ticks the box
    session.app.comPort = -1;      // a search setting shows as it is
    OptionsDialog dialog(nullptr, &session);
    QCOMPARE(dialog.windowTitle(), QString("Vexor Options"));
    QVERIFY(dialog.tollFreeCheck()->isChecked());
    QVERIFY(!dialog.premiumCheck()->isChecked());
    QVERIFY(dialog.nameEqNumberCheck()->isChecked());
    QCOMPARE(dialog.comEdit()->text(), QString("-1"));
    QCOMPARE(dialog.areaCodeEdit()->text(), QString("/home/me/areacodes.txt"));
    QCOMPARE(dialog.answerEdit()->text(), QString("ATH1"));
    QCOMPARE(dialog.hangupEdit()->text(), QString("ATH0"));
    // Five lines, each ended, empty slots included.
    QCOMPARE(dialog.initEdit()->toPlainText(), QString("ATE0\nATH0\nAT#CID=1\n\n\n"));
    QCOMPARE(dialog.tollFreeCheck()->text(),
             QString("Block all 800 844 855 866 877 888 Toll Free Numbers"));
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.comEdit()));
    QVERIFY(dialog.okButton()->isDefault());
  }

  // Calls ReadInput and ApplyOptions directly instead of pressing OK, so the text handed over and
  // the restart flag can be looked at on their own.
  void readBackIsWhatWasShown() {
    // Opening and pressing OK at once gives back every setting unchanged.
    session.app.comPort = 10;
    Set(session.app.initCmds[3], 64, "ATS0=0");
    OptionsDialog dialog(nullptr, &session);
    OptionsInput input;
    dialog.ReadInput(&input);
    QCOMPARE(std::string(input.com), std::string("10"));
    QCOMPARE(std::string(input.areaCode), std::string(session.app.areaCodePath));
    // The box holds single line feeds, but what is read back has CR LF after each of the five
    // lines. The fifth slot is empty, so the text ends in a bare CR LF.
    QCOMPARE(std::string(input.init), std::string("ATE0\r\nATH0\r\nAT#CID=1\r\nATS0=0\r\n\r\n"));
    int restart = 0;
    char before[5][64];
    // Whole slots are compared, bytes after the ending null included, so storing unchanged
    // commands must leave those bytes alone as well.
    memcpy(before, session.app.initCmds, sizeof before);
    QCOMPARE(ApplyOptions(input, &session.app, &restart), OPTIONS_STORED);
    QCOMPARE(restart, 0);
    QVERIFY(memcmp(before, session.app.initCmds, sizeof before) == 0);
  }

  void comPortRules_data() {
    QTest::addColumn<QString>("com");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("stored");
    QTest::newRow("empty") << "" << int(OPTIONS_COM_MISSING) << 3;
    QTest::newRow("0, offline") << "0" << int(OPTIONS_COM_INVALID) << 3;
    QTest::newRow("000") << "000" << int(OPTIONS_COM_INVALID) << 3;
    QTest::newRow("11") << "11" << int(OPTIONS_COM_INVALID) << 3;
    QTest::newRow("-1, search") << "-1" << int(OPTIONS_COM_INVALID) << 3;
    // Read as decimal: taken as octal, 010 would be 8. The number counts, not the length of the
    // text, so three characters can still give a port in range.
    QTest::newRow("010 is 10") << "010" << int(OPTIONS_STORED) << 10;
    QTest::newRow("1") << "1" << int(OPTIONS_STORED) << 1;
    // A sign with no digits is not an empty box, so it gets the invalid-number outcome and not the
    // missing one.
    QTest::newRow("only the sign left") << "-" << int(OPTIONS_COM_INVALID) << 3;
  }
  void comPortRules() {
    QFETCH(QString, com);
    QFETCH(int, outcome);
    QFETCH(int, stored);
    OptionsInput input = Unchanged(session);
    Set(input.com, sizeof input.com, com.toLatin1().constData());
    // Ticked in every row so that the check below can tell, even for a refused port, that the
    // check boxes were stored first.
    input.tollFree = 1;
    int restart = 0;
    QCOMPARE(int(ApplyOptions(input, &session.app, &restart)), outcome);
    QCOMPARE(session.app.comPort, stored);
    QCOMPARE(session.app.hang800, 1);  // stored before the COM box was looked at
    // A refused row leaves the stored port at 3 and must not ask for a restart. The accepted rows
    // store 10 and 1, both different from 3, and must ask for one.
    QCOMPARE(restart, stored != 3 ? 1 : 0);
  }

  void changeDetection_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("restart");
    QTest::newRow("check boxes only") << "checks" << "" << false;
    QTest::newRow("answer, case only") << "answer" << "ath1" << false;
    QTest::newRow("answer changed") << "answer" << "ATA" << true;
    QTest::newRow("hang-up changed") << "hangup" << "ATH" << true;
    QTest::newRow("area code, case only") << "area" << "/HOME/ME/AREACODES.TXT" << false;
    // Emptying this box is a real change and the empty path is stored, unlike the empty Initialize
    // box below, which leaves the old commands in place.
    QTest::newRow("area code emptied") << "area" << "" << true;
    QTest::newRow("init, case only") << "init" << "ate0\r\nath0\r\nat#cid=1\r\n\r\n\r\n" << false;
    QTest::newRow("init changed") << "init" << "ATZ\r\nATH0\r\nAT#CID=1\r\n\r\n\r\n" << true;
    QTest::newRow("init empty: no change") << "init" << "" << false;
  }
  void changeDetection() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, restart);
    OptionsInput input = Unchanged(session);
    // Kept in a variable so that the pointers from constData() stay valid through the lines that
    // follow.
    const QByteArray bytes = value.toLatin1();
    if (field == "checks") input.tollFree = input.premium = input.nameEqNumber = 1;
    if (field == "answer") Set(input.answer, sizeof input.answer, bytes.constData());
    if (field == "hangup") Set(input.hangup, sizeof input.hangup, bytes.constData());
    if (field == "area") Set(input.areaCode, sizeof input.areaCode, bytes.constData());
    if (field == "init") Set(input.init, sizeof input.init, bytes.constData());
    int noted = 0;
    QCOMPARE(ApplyOptions(input, &session.app, &noted), OPTIONS_STORED);
    QCOMPARE(noted != 0, restart);
    // The new text is stored even when only its case changed.
    if (field == "answer") QCOMPARE(std::string(session.app.answerCmd), bytes.toStdString());
    if (field == "hangup") QCOMPARE(std::string(session.app.hangupCmd), bytes.toStdString());
    if (field == "area") QCOMPARE(std::string(session.app.areaCodePath), bytes.toStdString());
    // The first slot should hold the text up to the first CR: "ate0\r\nath0..." gives "ate0". The
    // empty row is left out because there slot 0 keeps its old command.
    if (field == "init" && !value.isEmpty())
      QCOMPARE(Slot(session, 0), bytes.left(bytes.indexOf('\r')).toStdString());
    if (field == "checks")
      QVERIFY(session.app.hang800 == 1 && session.app.hang900 == 1 && session.app.nameEqNumber == 1);
  }

  // Slots start as "ATE0", "ATH0", "AT#CID=1", "", "".
  void initCommands_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("changed");
    QTest::newRow("empty keeps all") << QByteArray("")
        << QStringList{"ATE0", "ATH0", "AT#CID=1", "", ""} << false;
    // Slots the text does not reach keep their commands: one line replaces slot 0 and leaves ATH0
    // and AT#CID=1 standing.
    QTest::newRow("one line, no line end") << QByteArray("ATZ")
        << QStringList{"ATZ", "ATH0", "AT#CID=1", "", ""} << true;
    QTest::newRow("seven lines: five stored") << QByteArray("A1\r\nA2\r\nA3\r\nA4\r\nA5\r\nA6\r\nA7\r\n")
        << QStringList{"A1", "A2", "A3", "A4", "A5"} << true;
    // Split at line feeds this is "X1\r", "\r" and "X3". The middle piece is one character long,
    // so it takes a slot, and cutting it at the CR leaves that slot empty: ATH0 is wiped.
    QTest::newRow("empty line between gives an empty slot") << QByteArray("X1\r\n\r\nX3")
        << QStringList{"X1", "", "X3", "", ""} << true;
    // Here the pieces between line feeds have no characters at all and use up no slot, so Y2 lands
    // in slot 1 directly after Y1, and slot 2 keeps its command.
    QTest::newRow("bare LF pieces of length zero skipped") << QByteArray("\n\nY1\n\nY2\n")
        << QStringList{"Y1", "Y2", "AT#CID=1", "", ""} << true;
    // What follows the CR within a line is dropped, so both lines come out equal to the stored
    // commands and nothing counts as changed.
    QTest::newRow("cut at the first CR") << QByteArray("ATE0\rjunk\r\nATH0")
        << QStringList{"ATE0", "ATH0", "AT#CID=1", "", ""} << false;
    QTest::newRow("long line cut to 63") << QByteArray(70, 'Q')
        << QStringList{QString(63, 'Q'), "ATH0", "AT#CID=1", "", ""} << true;
  }
  void initCommands() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, commands);
    QFETCH(bool, changed);
    // The return value is a flag, non-zero when a command changed, so it is turned into a bool
    // before it is compared.
    QCOMPARE(StoreInitCommands(text.constData(), session.app.initCmds) != 0, changed);
    for (int i = 0; i < 5; i++) QCOMPARE(QString::fromLatin1(session.app.initCmds[i]), commands[i]);
  }

  void formatInitCommandsFitsEveryFullSlot() {
    // Fills each slot to its limit of 63 characters and a null, the longest text the formatter can
    // be asked for.
    for (auto& slot : session.app.initCmds) {
      memset(slot, 'Z', 63);
      slot[63] = '\0';
    }
    char text[330];
    FormatInitCommands(session.app.initCmds, text, sizeof text);
    // Each slot gives 63 characters plus CR LF, so 325 in all: nothing was cut to fit the buffer.
    QCOMPARE(strlen(text), size_t(5 * 65));
    // And the Initialize box reads the full text back unchanged.
    QCOMPARE(StoreInitCommands(text, session.app.initCmds), 0);
  }

  // Through the dialog: a toggled check box survives an OK refused for the
  // COM box and a Cancel after it.
  void checkBoxStoredDespiteRefusalAndCancel() {
    OptionsDialog dialog(nullptr, &session);
    QVERIFY(ShowActive(&dialog));
    QTest::mouseClick(dialog.premiumCheck(), Qt::LeftButton);
    QVERIFY(dialog.premiumCheck()->isChecked());
    // An empty COM box makes the coming OK fail after the check boxes have been stored, which is
    // the state the rest of the case is about.
    dialog.comEdit()->clear();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->owners[0], static_cast<QWidget*>(&dialog));
    QCOMPARE(ui_->boxes[0].title, std::string("Vexor"));
    QCOMPARE(ui_->boxes[0].text, std::string("COM port number must be specified!"));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_ERROR);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.comEdit()));
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), 0);
    // Cancel does not roll back what the refused OK stored; the port, which was never accepted, is
    // still 3.
    QCOMPARE(session.app.hang900, 1);
    QCOMPARE(session.app.comPort, 3);
  }

  // Each OK writes the file at once (shutdown is not waited for): the new
  // values, and the check box of an OK the COM box refused; a line of the
  // user's own stays.
  void okWritesTheSettingsFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath("vexor.ini"));
    {
      // The file object lives in its own block so that it is closed, and its bytes are on disk,
      // before the dialog rewrites the file.
      QFile file(QString::fromLocal8Bit(path));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[common]\r\ncom=3\r\nmine=kept\r\n");
    }
    // The session's settings path is pointed at the temporary file for this case, so that OK
    // writes there, and is put back at the end.
    char saved[sizeof session.settingsPath];
    memcpy(saved, session.settingsPath, sizeof saved);
    snprintf(session.settingsPath, sizeof session.settingsPath, "%s", path.constData());
    // Loads the file from disk on each call, so the checks see what was really written and not
    // what the session holds in memory. A file that can't be loaded and a key that is not there
    // both give an empty string.
    auto fromFile = [&](const char* section, const char* key) {
      IniText ini;
      IniInit(&ini);
      char value[64] = "";
      if (IniLoad(&ini, path.constData()) != INI_FAILED) {
        IniGetString(&ini, section, key, "", value, sizeof value);
      }
      IniFree(&ini);
      return std::string(value);
    };

    {
      OptionsDialog dialog(nullptr, &session);
      QVERIFY(ShowActive(&dialog));
      QTest::mouseClick(dialog.tollFreeCheck(), Qt::LeftButton);
      dialog.answerEdit()->setText("ATA");
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      QCOMPARE(dialog.result(), 1);
    }
    QCOMPARE(fromFile("common", "hang800"), std::string("1"));
    QCOMPARE(fromFile("modem", "answer"), std::string("ATA"));
    QCOMPARE(fromFile("common", "com"), std::string("3"));
    QCOMPARE(fromFile("common", "mine"), std::string("kept"));

    {
      OptionsDialog dialog(nullptr, &session);
      QVERIFY(ShowActive(&dialog));
      QTest::mouseClick(dialog.premiumCheck(), Qt::LeftButton);
      dialog.comEdit()->clear();
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      QVERIFY(dialog.isVisible());
      // Read while the dialog is still open, so the write must have come from the refused OK and
      // not from closing the dialog. The same check after Cancel shows that cancelling does not
      // undo it.
      QCOMPARE(fromFile("common", "hang900"), std::string("1"));
      QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    }
    QCOMPARE(fromFile("common", "hang900"), std::string("1"));
    memcpy(session.settingsPath, saved, sizeof saved);
  }

  // The caller-ID spelling learned for the modem belongs to the init
  // commands it was learned with: new ones in Options drop it, from the file
  // and from this run; any other OK keeps it.
  void learnedCallerIdCommandGoesWithTheInitCommands_data() {
    QTest::addColumn<QString>("init");  // "" leaves the box as shown
    QTest::addColumn<bool>("kept");
    QTest::newRow("a check box only") << "" << true;
    // Counts as unchanged only if the first two slots hold ATE0 and ATH0 after ReadSettings,
    // although the file below names just the third command.
    QTest::newRow("init, case only") << "ate0\nath0\nat#cid=1\n\n\n" << true;
    QTest::newRow("init changed") << "ATE0\nATH0\nAT%CCID=1\n\n\n" << false;
  }
  void learnedCallerIdCommandGoesWithTheInitCommands() {
    QFETCH(QString, init);
    QFETCH(bool, kept);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = QFile::encodeName(folder.filePath("vexor.ini")).toStdString();
    const std::string file =
        "[common]\r\ncom=3\r\n[modem]\r\ninitcmd3=AT#CID=1\r\ncidcmd=AT+VCID=1\r\nmine=1\r\n";
    WriteFileBytes(path, file);
    char saved[sizeof session.settingsPath];
    memcpy(saved, session.settingsPath, sizeof saved);
    // ReadSettings is led to the temporary file through the data folder, which is given with its
    // closing slash. The file must be named vexor.ini for this to work.
    snprintf(session.app.dataFolder, sizeof session.app.dataFolder, "%s/",
             QFile::encodeName(folder.path()).constData());
    ReadSettings(&session);
    QCOMPARE(std::string(session.app.callerIdCmd), std::string("AT+VCID=1"));
    // The command in use is kept outside the session, so an earlier case could leave one behind.
    // The reset comes first, then the command just read from the file is put in force.
    CallerIdCommandReset();
    CallerIdUseLearned(&session.app);
    // With a learned spelling in force, asking for the usual caller-ID command gives the learned
    // one instead.
    QCOMPARE(std::string(CallerIdInitCommand("AT#CID=1")), std::string("AT+VCID=1"));

    {
      OptionsDialog dialog(nullptr, &session);
      QVERIFY(ShowActive(&dialog));
      QTest::mouseClick(dialog.premiumCheck(), Qt::LeftButton);
      if (!init.isEmpty()) dialog.initEdit()->setPlainText(init);
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      QCOMPARE(dialog.result(), 1);
    }
    const std::string written = ReadFileBytes(path);
    QCOMPARE(written.find("cidcmd=AT+VCID=1\r\n") != std::string::npos, kept);
    QCOMPARE(std::string(session.app.callerIdCmd), std::string(kept ? "AT+VCID=1" : ""));
    // Asks with a different command than before. While the learned one is in force it still takes
    // its place; once dropped, the command comes back as it was given.
    QCOMPARE(std::string(CallerIdInitCommand("AT%CCID=1")),
             std::string(kept ? "AT+VCID=1" : "AT%CCID=1"));
    QVERIFY(written.find("mine=1\r\n") != std::string::npos);
    QVERIFY(written.find("hang900=1\r\n") != std::string::npos);
    // What was dropped stays dropped at the next start.
    ReadSettings(&session);
    QCOMPARE(std::string(session.app.callerIdCmd), std::string(kept ? "AT+VCID=1" : ""));
    // Clears the command held outside the session, which the next init might not reach.
    CallerIdCommandReset();
    memcpy(session.settingsPath, saved, sizeof saved);
  }

  void offlineSettingMustBeChanged() {
    // Port 0 can stand in the settings but OK does not accept it, so even an untouched dialog is
    // refused until a port from 1 to 10 is entered.
    session.app.comPort = 0;
    OptionsDialog dialog(nullptr, &session);
    QVERIFY(ShowActive(&dialog));
    QCOMPARE(dialog.comEdit()->text(), QString("0"));
    dialog.okButton()->setFocus();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(ui_->boxes.size(), size_t(1));
    QCOMPARE(ui_->boxes[0].text, std::string("Invalid COM port number!"));
    QCOMPARE(ui_->boxes[0].icon, BOX_ICON_ERROR);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.comEdit()));
    // Selecting first makes the typed 4 replace the 0 instead of being added to it.
    dialog.comEdit()->selectAll();
    QTest::keyClicks(dialog.comEdit(), "4");
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // The recorded boxes add up over the case: index 0 is still the refusal, and index 1 is the
    // restart notice from the OK that went through.
    QCOMPARE(ui_->boxes.size(), size_t(2));
    QCOMPARE(ui_->owners[1], static_cast<QWidget*>(&dialog));
    QCOMPARE(ui_->boxes[1].title, std::string("Vexor"));
    QCOMPARE(ui_->boxes[1].text,
             std::string("Program must be restarted for changed options to take effect."));
    QCOMPARE(ui_->boxes[1].icon, BOX_ICON_INFORMATION);
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(session.app.comPort, 4);
  }

  void initBoxEditedByTyping() {
    OptionsDialog dialog(nullptr, &session);
    QPlainTextEdit* init = dialog.initEdit();
    // Typing at the very start and pressing Enter pushes the old commands down one line. The box
    // then holds six lines, and the five that are stored end with the empty one after AT#CID=1.
    init->moveCursor(QTextCursor::Start);
    QTest::keyClicks(init, "ATZ");
    QTest::keyClick(init, Qt::Key_Return);  // Enter starts a line, it does not press OK
    QVERIFY(init->toPlainText().startsWith("ATZ\nATE0\n"));
    QCOMPARE(dialog.result(), 0);
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(Slot(session, 0), std::string("ATZ"));
    QCOMPARE(Slot(session, 1), std::string("ATE0"));
    QCOMPARE(Slot(session, 2), std::string("ATH0"));
    QCOMPARE(Slot(session, 3), std::string("AT#CID=1"));
    QCOMPARE(Slot(session, 4), std::string(""));
    QCOMPARE(ui_->boxes.size(), size_t(1));  // the restart box
  }

  void typingLimits_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");
    QTest::newRow("answer 63") << "answer" << 70 << 63;
    // One character over the limit, to catch a limit that is off by one. A 64-byte field holds 63
    // characters and the ending null.
    QTest::newRow("hang up 63") << "hangup" << 64 << 63;
    QTest::newRow("area code 259") << "area" << 300 << 259;
  }
  void typingLimits() {
    QFETCH(QString, box);
    QFETCH(int, typed);
    QFETCH(int, kept);
    // The boxes must open empty, or text already there would use up part of the limit and the
    // counts would not match.
    session.app.answerCmd[0] = session.app.hangupCmd[0] = session.app.areaCodePath[0] = '\0';
    OptionsDialog dialog(nullptr, &session);
    QLineEdit* edit = box == "answer" ? dialog.answerEdit()
                    : box == "hangup" ? dialog.hangupEdit() : dialog.areaCodeEdit();
    QTest::keyClicks(edit, QString(typed, 'A'));
    QCOMPARE(edit->text().size(), qsizetype(kept));
    // Nothing typed is lost on the way into the setting.
    dialog.TryAccept();
    QCOMPARE(dialog.result(), 1);
    const char* stored = box == "answer" ? session.app.answerCmd
                       : box == "hangup" ? session.app.hangupCmd : session.app.areaCodePath;
    QCOMPARE(strlen(stored), size_t(kept));
  }

  void comBoxTakesDigitsOnly() {
    OptionsDialog dialog(nullptr, &session);
    dialog.comEdit()->clear();
    // The letter, the sign and the space are dropped and 1 and 0 stay. This binds typing: a port
    // of -1 from the settings is still shown.
    QTest::keyClicks(dialog.comEdit(), "1a-0 ");
    QCOMPARE(dialog.comEdit()->text(), QString("10"));
  }

  void initBoxLimitCountsLineBreaksAsTwo() {
    for (auto& slot : session.app.initCmds) slot[0] = '\0';
    OptionsDialog dialog(nullptr, &session);
    QPlainTextEdit* init = dialog.initEdit();
    // Needed even with empty slots, because the box opens with a line break for each of the five
    // and those would count towards the limit.
    init->clear();
    // Five full lines and their line breaks: 5 * 63 + 4 * 2 = 323, room for 6.
    QString lines;
    for (int i = 0; i < 5; i++) lines += QString(63, QChar('A' + i)) + (i < 4 ? "\n" : "");
    init->insertPlainText(lines);
    QCOMPARE(init->toPlainText(), lines);
    // Nine digits are typed, but 323 plus 6 reaches the limit of 329, so 7, 8 and 9 are not taken.
    QTest::keyClicks(init, "123456789");
    QCOMPARE(init->toPlainText(), lines + "123456");
    // A line break would count two and no longer fits one character's room.
    init->moveCursor(QTextCursor::End);
    // Takes the 6 away again, which leaves 328 characters and room for one.
    QTest::keyClick(init, Qt::Key_Backspace);
    QTest::keyClick(init, Qt::Key_Return);
    QCOMPARE(init->toPlainText(), lines + "12345");
    // A paste keeps what fits.
    init->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("xyz");
    init->paste();
    QCOMPARE(init->toPlainText(), lines + "12345x");
    OptionsInput input;
    dialog.ReadInput(&input);
    // Five lines of 63 make 315, four breaks as CR LF make 8, and "12345x" makes 6: 329. With its
    // ending null the text needs 330 bytes.
    QCOMPARE(strlen(input.init), size_t(329));
  }

  void browseFillsTheBoxOnly() {
    OptionsDialog dialog(nullptr, &session);
    ChosenPath = "/data/codes.txt";
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    QCOMPARE(ChooserCalls, 1);
    QCOMPARE(ChooserOwner, static_cast<QWidget*>(&dialog));
    // The chooser opens at the path that is in the box.
    QCOMPARE(ChooserInitial, QString("/home/me/areacodes.txt"));
    QCOMPARE(dialog.areaCodeEdit()->text(), QString("/data/codes.txt"));
    QCOMPARE(std::string(session.app.areaCodePath), std::string("/home/me/areacodes.txt"));
    // Cancelled: the box keeps its text.
    ChosenPath.clear();
    dialog.Browse();
    QCOMPARE(dialog.areaCodeEdit()->text(), QString("/data/codes.txt"));
    // A path too long for the setting is not taken.
    ChosenPath = "/" + QString(300, 'p');
    // The path is 301 characters, more than the 259 the box takes. It is refused whole, since a
    // path cut short would name a different file.
    dialog.Browse();
    QCOMPARE(dialog.areaCodeEdit()->text(), QString("/data/codes.txt"));
    dialog.TryAccept();
    QCOMPARE(std::string(session.app.areaCodePath), std::string("/data/codes.txt"));
    QCOMPARE(ui_->boxes.size(), size_t(1));  // restart: the file changed
  }

  void areaCodePathKeepsItsBytes() {
    // A path in UTF-8 chosen through Browse is stored as the file system
    // names it; one the user left alone goes back byte for byte, even when it
    // is not UTF-8.
    OptionsDialog dialog(nullptr, &session);
    // The g after \xA9 is not a hex digit, so it ends the escape and the literal needs no split.
    ChosenPath = QString::fromUtf8("/home/me/r\xC3\xA9gions.txt");
    dialog.Browse();
    dialog.TryAccept();
    QCOMPARE(QByteArray(session.app.areaCodePath), QByteArray("/home/me/r\xC3\xA9gions.txt"));

    // A lone E9 byte followed by a plain letter is not valid UTF-8, so a simple trip through
    // QString would not give it back. The second dialog is made after this line because it has to
    // open with this path.
    Set(session.app.areaCodePath, sizeof session.app.areaCodePath, "/home/me/r\xE9gions.txt");
    OptionsDialog again(nullptr, &session);
    again.TryAccept();
    QCOMPARE(QByteArray(session.app.areaCodePath), QByteArray("/home/me/r\xE9gions.txt"));
    QCOMPARE(ui_->boxes.size(), size_t(1));  // only the first OK changed the file
  }

  void cancelAndEscapeStoreNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel") << false;
    QTest::newRow("escape") << true;
  }
  void cancelAndEscapeStoreNothing() {
    QFETCH(bool, escape);
    // Queued before RunOptionsDialog, which does not return until the dialog closes; the timer
    // fires inside the dialog's own event loop. A failed QVERIFY in here leaves just the lambda,
    // so the second timer closes the dialog and the case can go on. The QPointer turns null if the
    // dialog is already gone by then.
    QTimer::singleShot(0, [escape] {
      QPointer<QWidget> modal = QApplication::activeModalWidget();
      QTimer::singleShot(5000, [modal] {
        if (modal) modal->close();
      });
      auto* dialog = dynamic_cast<OptionsDialog*>(modal.data());
      QVERIFY(dialog);
      dialog->comEdit()->selectAll();
      QTest::keyClicks(dialog->comEdit(), "7");
      dialog->tollFreeCheck()->setChecked(true);
      if (escape) {
        QTest::keyClick(dialog->comEdit(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
      }
    });
    QCOMPARE(RunOptionsDialog(nullptr, &session), 0);
    QCOMPARE(session.app.comPort, 3);
    // A box that was ticked is not stored when no OK was pressed. Compare the case above in which
    // a refused OK did store it.
    QCOMPARE(session.app.hang800, 0);
    QVERIFY(ui_->boxes.empty());
  }

  void enterInALineBoxPressesOk() {
    QTimer::singleShot(0, [] {
      QPointer<QWidget> modal = QApplication::activeModalWidget();
      QTimer::singleShot(5000, [modal] {
        if (modal) modal->close();
      });
      auto* dialog = dynamic_cast<OptionsDialog*>(modal.data());
      QVERIFY(dialog);
      // In a single-line box Enter reaches the default button, while in the Initialize box it
      // starts a new line.
      QTest::keyClick(dialog->answerEdit(), Qt::Key_Return);
    });
    QCOMPARE(RunOptionsDialog(nullptr, &session), 1);
    QVERIFY(ui_->boxes.empty());  // nothing changed
  }

 private:
  // The fixture's session, set to the same settings before each case.
  Session session{};
  // Owns the front end that SetFrontEnd points to; replaced by init before each case.
  std::unique_ptr<OwnerRecordingFrontEnd> ui_;
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The .moc file
// is included after it because a class with Q_OBJECT declared in a .cpp file needs its generated
// code in the same file.
QTEST_MAIN(OptionsDialogTest)
#include "test_options_dialog.moc"
