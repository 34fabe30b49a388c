// The real power-off backend against a stand-in logind on a private bus of
// the test's own: the calls it makes, and how it reads the answers. The
// test makes sure the "system bus" it reaches is that private one before
// anything is asked, so the machine is never powered off.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QThread>

#include "platform/backends.h"
#include "platform/win/power.h"

namespace {

constexpr const char* kMarker = "org.zoltest.PrivateSystemBus";

class FakeLogin1 : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  // Read and set across threads: the fake answers on a thread of its own,
  // since the backend's calls block the thread that makes them.
  void SetAnswer(const QString& a) {
    QMutexLocker lock(&mutex_);
    answer_ = a;
  }
  QStringList Calls() {
    QMutexLocker lock(&mutex_);
    return calls_;
  }

 public slots:
  QString CanPowerOff() {
    QMutexLocker lock(&mutex_);
    calls_ << "CanPowerOff";
    return answer_;
  }
  void PowerOff(bool interactive) {
    QMutexLocker lock(&mutex_);
    calls_ << QString("PowerOff %1").arg(interactive ? "true" : "false");
  }

 private:
  QMutex mutex_;
  QString answer_ = "yes";
  QStringList calls_;
};

class PowerLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    fake_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromUtf8(address), "fake-logind"));
    ASSERT_TRUE(fake_bus->isConnected());
    login1.moveToThread(&answering);
    answering.start();
    ASSERT_TRUE(fake_bus->registerService(kMarker));
    ASSERT_TRUE(fake_bus->registerObject("/org/freedesktop/login1", &login1,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fake_bus->registerService("org.freedesktop.login1"));
    // The program's system bus must be the private one, or nothing is asked.
    QDBusConnection system = QDBusConnection::systemBus();
    ASSERT_TRUE(system.isConnected());
    ASSERT_TRUE(system.interface()->isServiceRegistered(kMarker).value());
    platform::Select(platform::Slot::PowerOff, platform::Choice::Real);
  }
  void TearDown() override {
    platform::Select(platform::Slot::PowerOff, platform::Choice::Test);
    fake_bus->unregisterObject("/org/freedesktop/login1");
    answering.quit();
    answering.wait();
    daemon.kill();
    daemon.waitForFinished(2000);
  }

  QProcess daemon;
  std::unique_ptr<QDBusConnection> fake_bus;
  QThread answering;
  FakeLogin1 login1;
};

TEST_F(PowerLogind, AsksCanPowerOffAndReadsItsWord) {
  struct Case {
    const char* word;
    bool ok;
  } cases[] = {{"yes", true}, {"challenge", true}, {"no", false}, {"na", false}};
  for (const Case& c : cases) {
    login1.SetAnswer(c.word);
    EXPECT_EQ(win::CanPowerOff().ok, c.ok) << c.word;
  }
  EXPECT_EQ(login1.Calls().size(), 4);
  EXPECT_EQ(login1.Calls().count("CanPowerOff"), 4);
}

TEST_F(PowerLogind, PowerOffIsInteractiveAndAMissingLogindIsSaid) {
  EXPECT_TRUE(win::PowerOff().ok);
  EXPECT_EQ(login1.Calls(), QStringList{"PowerOff true"});
  fake_bus->unregisterService("org.freedesktop.login1");
  const win::PowerResult r = win::CanPowerOff();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "the login manager (logind) is not running");
  EXPECT_FALSE(win::PowerOff().ok);
}

}  // namespace

#include "power_logind_test.moc"
