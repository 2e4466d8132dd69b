// vexor-ctl against the window: its requests are served by the window's own
// event loop, between the ticks and inside an open add dialog's loop, so an
// entry it adds and one the user adds through a right click at the same time
// both reach the list file, and the window's boxes never show its answers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui_support.h"
#include "lists/memfile.h"

namespace {

const char kCallLine[] = "6135550123                03/21/24  14:05  SMITH JOHN";

QPoint RowCentre(MainWindow& window, int row) {
  QRect rect = window.List()->visualItemRect(window.List()->item(row));
  return window.List()->viewport()->mapToGlobal(rect.center());
}

// Runs vexor-ctl with args while this thread's events go on (as a modal
// dialog's loop would); its exit code and output. Spawned directly rather
// than through QProcess, whose helper threads the thread sanitizer refuses
// in a child of a threaded process.
int RunCtl(const std::vector<std::string>& args, const std::string& outputPath,
           QByteArray* output) {
  std::vector<std::string> all = {VEXOR_BINARY_DIR "/vexor-ctl"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  QElapsedTimer waited;
  waited.start();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (waited.elapsed() > 30000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    QTest::qWait(10);
  }
  *output = QByteArray::fromStdString(ReadFileBytes(outputPath));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class ControlTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    world_ = std::make_unique<GuiWorld>();
    runtime_ = std::make_unique<TempDir>();
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_->path()));
  }
  void cleanup() {
    world_->Close();
    world_.reset();
    runtime_.reset();
  }

  void ctlAndARightClickAtOnceBothArrive() {
    world_->Open(true);
    Session& session = world_->session;
    MainWindow window(session);
    QVERIFY(window.Initialize());
    window.AppendLine(kCallLine);
    int row = window.List()->count() - 1;
    TestPort& port = world_->port;

    // While the add dialog for the row is open, vexor-ctl adds another
    // number; then the dialog's OK adds the row's.
    int ctlCode = -2;
    QByteArray ctlOutput;
    port.manualAnswer = [&](ManualVariant, CallRecord*) {
      ctlCode = RunCtl({"block", "7055550100", "FROM CTL"}, runtime_->File("ctl.txt"), &ctlOutput);
      return 1;
    };
    WhenModalOrPopup([](QWidget* up) {
      if (QAction* action = ActionWithText(qobject_cast<QMenu*>(up), "&Block Number")) {
        up->close();
        action->trigger();
      }
    });
    QCOMPARE(window.ListRightClick(RowCentre(window, row)), row);

    QCOMPARE(ctlCode, 0);
    QCOMPARE(ctlOutput, QByteArray("7055550100 inserted on database.\n"));
    std::string file = ReadFileBytes(world_->dir.File("block_numbers.txt"));
    QVERIFY2(file.find("6135550123  03/21/24  SMITH JOHN\r\n") != std::string::npos, file.c_str());
    QVERIFY2(file.find("  FROM CTL\r\n") != std::string::npos, file.c_str());
    QVERIFY(file.find("6135550123") < file.find("7055550100"));
    QCOMPARE(session.blockedNumberCount, 2);
    // The window's one box is its own add's; vexor-ctl's went to vexor-ctl.
    QCOMPARE(port.boxes.size(), size_t(1));
    QCOMPARE(port.boxes[0].text, std::string("6135550123 inserted on database."));
  }

  void aRemovalCountsInTheWindowAtOnce() {
    world_->Write("block_numbers.txt", "6135550123  03/21/24  SMITH JOHN\r\n");
    world_->Open(true);
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QByteArray output;
    QCOMPARE(RunCtl({"unblock", "6135550123"}, runtime_->File("ctl.txt"), &output), 0);
    QCOMPARE(output, QByteArray("6135550123 removed from database.\n"));
    // The right click that follows finds the number gone, and adds it again.
    window.AppendLine(kCallLine);
    window.SetSelectedItem(window.List()->count() - 1);
    world_->port.manualAnswer = [](ManualVariant, CallRecord*) { return 1; };
    window.Command(kCmdBlockNumber);
    QCOMPARE(ReadFileBytes(world_->dir.File("block_numbers.txt")),
             std::string("6135550123  03/21/24  SMITH JOHN\r\n"));
    QVERIFY(world_->port.boxes.size() >= 1);
    QCOMPARE(world_->port.boxes.back().text, std::string("6135550123 inserted on database."));
  }

 private:
  std::unique_ptr<GuiWorld> world_;
  std::unique_ptr<TempDir> runtime_;
};

QTEST_MAIN(ControlTest)
#include "test_control.moc"
