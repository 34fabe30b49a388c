/*
 * Checks the switchboard that decides, slot by slot, whether the program uses a real backend or
 * the one for tests. Choices and recorded requests are shared by the whole program, so a test that
 * selects Choice::Real puts Choice::Test back before it ends, and the recording test clears the
 * record first. The environment test builds its variables by hand and so does not depend on the
 * machine it runs on.
 */
#include "platform/backends.h"

#include <gtest/gtest.h>

#include "platform/vcl/dialogs.h"
#include "platform/win/mixer.h"
#include "platform/win/process.h"

using platform::Choice;
using platform::Slot;

// The loop casts 0 to kSlotCount - 1 to Slot, so slots have to be numbered from zero without gaps.
TEST(Backends, TheTestMainSelectsEveryTestBackend) {
  for (int i = 0; i < platform::kSlotCount; ++i) {
    SCOPED_TRACE(platform::SlotName(Slot(i)));
    EXPECT_TRUE(platform::IsTest(Slot(i)));
  }
  EXPECT_NE(dynamic_cast<vcl::ScriptedDialogs*>(&vcl::Dialogs()), nullptr);
  EXPECT_TRUE(win::UsingSimulatedMixer());
}

TEST(Backends, SwitchesAreReadFromTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: not set
    bool on;
  };
  // Exactly "1" switches on; an empty value and "yes" count as off.
  const Case cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"yes", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    QProcessEnvironment env;
    if (c.value) {
      env.insert("ZOL_SIMULATED_DEVICES", c.value);
      env.insert("ZOL_NULL_AUDIO", c.value);
    }
    const platform::Environment e = platform::ReadEnvironment(env);
    EXPECT_EQ(e.simulated_devices, c.on);
    EXPECT_EQ(e.null_audio, c.on);
  }
  QProcessEnvironment env;
  // The double and the trailing colon leave empty entries, which are dropped: four pieces give two
  // folders.
  env.insert("PATH", "/usr/local/bin::/usr/bin:");
  env.insert("ZOL_REGISTRY_DIR", "/tmp/hives");
  env.insert("ZOL_BENCH_REPORT", "/tmp/report.txt");
  const platform::Environment e = platform::ReadEnvironment(env);
  EXPECT_EQ(e.search_path, QStringList({"/usr/local/bin", "/usr/bin"}));
  EXPECT_EQ(e.registry_dir, "/tmp/hives");
  EXPECT_EQ(e.bench_report, "/tmp/report.txt");
  EXPECT_TRUE(e.config_home.isEmpty());
}

TEST(Backends, ActionsOfATestAreOnlyRecorded) {
  platform::ClearRecorded();
  bool ran = false;
  // Returns false, so a true result from Act can only come from the recording backend.
  const auto real = [&] {
    ran = true;
    return false;
  };
  for (Slot slot : {Slot::PowerOff, Slot::KeyGrabs, Slot::Tray, Slot::Browser}) {
    SCOPED_TRACE(platform::SlotName(slot));
    EXPECT_TRUE(platform::Act(slot, "request", real));
    EXPECT_EQ(platform::Recorded(slot), QStringList{"request"});
  }
  EXPECT_FALSE(ran);
  // The player's own way out to the browser goes through the slot.
  EXPECT_TRUE(win::OpenDocument("http://192.0.2.1/news"));
  // The "request" recorded in the loop is still there, so the address is the second entry.
  EXPECT_EQ(platform::Recorded(Slot::Browser), QStringList({"request", "http://192.0.2.1/news"}));

  // The real backend runs the action and records nothing; a slot that is no
  // action slot refuses.
  platform::Select(Slot::PowerOff, Choice::Real);
  // This false is the action's own result handed back, as ran confirms.
  EXPECT_FALSE(platform::Act(Slot::PowerOff, "again", real));
  EXPECT_TRUE(ran);
  EXPECT_EQ(platform::Recorded(Slot::PowerOff), QStringList{"request"});
  platform::Select(Slot::PowerOff, Choice::Test);
  EXPECT_FALSE(platform::Act(Slot::ChatServer, "x", [] { return true; }));
}

TEST(Backends, ATestReachesLoopbackOnly) {
  struct Case {
    const char* address;
    bool allowed;
  };
  // All of 127.x.x.x counts as loopback; the wildcard addresses do not.
  const Case cases[] = {{"127.0.0.1", true},  {"127.8.9.10", true}, {"::1", true},
                        {"192.0.2.1", false}, {"0.0.0.0", false},   {"::", false},
                        {"10.0.0.1", false}};
  for (Slot slot : {Slot::UpdateDownload, Slot::BroadcastServer, Slot::ChatServer}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(platform::SlotName(slot)) + " " + c.address);
      EXPECT_EQ(platform::MayConnect(slot, QHostAddress(QString(c.address))), c.allowed);
    }
  }
  // A wildcard address is narrowed to the loopback address of its own family, while a loopback
  // address is kept as given.
  EXPECT_EQ(platform::ListenAddress(Slot::BroadcastServer, QHostAddress(QHostAddress::Any)),
            QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(platform::ListenAddress(Slot::ChatServer, QHostAddress(QHostAddress::AnyIPv6)),
            QHostAddress(QHostAddress::LocalHostIPv6));
  EXPECT_EQ(platform::ListenAddress(Slot::ChatServer, QHostAddress("127.0.0.2")),
            QHostAddress("127.0.0.2"));

  platform::Select(Slot::ChatServer, Choice::Real);
  EXPECT_TRUE(platform::MayConnect(Slot::ChatServer, QHostAddress("192.0.2.1")));
  EXPECT_EQ(platform::ListenAddress(Slot::ChatServer, QHostAddress(QHostAddress::Any)),
            QHostAddress(QHostAddress::Any));
  platform::Select(Slot::ChatServer, Choice::Test);
}
