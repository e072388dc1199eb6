// The enabled state of each control group at each moment of the window's life, as one table.
// States read Cancel, Start, Navigation, Menus and End, Output commands: '+' on, '-' off; in an
// expectation '=' means unchanged from the state before the command.

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>

#include "ui/directory_list_box.h"
#include "ui/status_texts.h"
#include "window_harness.h"

namespace kova::ui::test {
namespace {

// Checks which control groups are on at set moments of the window's life. For each row the loop
// builds a new window, lets `setup` bring it to a known state, reads that state, and then compares
// what `act` returns with the expectation. Some rows read the state after the command; others
// catch it midway, through harness hooks that run inside a drive check or a folder walk. Two more
// tests cover what the table leaves out: the menus' own actions and the heading switch.
struct Moment {
  const char* name;
  std::function<void(WindowHarness&)> setup;         // brings the window to the state before
  std::function<std::string(WindowHarness&)> act;    // runs the command; the state at the moment
  std::string expected;
};

// The states at the first capacity query: inside a drive check.
std::string StatesInsideDriveCheck(WindowHarness& h, const std::function<void()>& run) {
  // Stays if no query comes, so the comparison fails with a readable text instead of passing by
  // chance.
  std::string seen = "not reached";
  h.volumes.on_query = [&] {
    // Keeps the first query only; a later one would replace the state that the check began with.
    if (seen == "not reached") seen = GroupStates(h.form->Ops());
  };
  run();
  // The hook refers to `seen`, a local, so it must be gone before this function returns.
  h.volumes.on_query = nullptr;
  return seen;
}

void Started(WindowHarness& h) { h.Create(); }
// Leaves FormCreate to the row, which can then watch it run.
void Designed(WindowHarness& h) { h.Create(false); }
void SearchedWithRows(WindowHarness& h) {
  h.Create();
  h.Search();
  // Needs a void function, and a failure leaves only this helper. Rows must exist because they are
  // what turns the output group on; without them a '-' in the last place would show no change.
  ASSERT_GT(h.Rows(), 0u);
}
std::string Now(WindowHarness& h) { return GroupStates(h.form->Ops()); }

// Works place by place, so `before` must be at least as long as `expected`: "====-" over "-++++"
// gives "-+++-".
std::string Resolve(const std::string& expected, const std::string& before) {
  std::string out = expected;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '=') out[i] = before[i];
  return out;
}

TEST(ControlStates, HoldAtEveryMomentOfTheTable) {
  const std::vector<Moment> moments = {
      {"window as designed, before FormCreate", Designed, Now, "+++++"},
      {"after FormCreate disables, inside its drive check", Designed,
       [](WindowHarness& h) {
         return StatesInsideDriveCheck(h, [&] { h.form->FormCreate(); });
       },
       "--==-"},
      {"after FormCreate on a ready drive", Designed,
       [](WindowHarness& h) {
         h.form->FormCreate();
         return Now(h);
       },
       "-+==-"},
      {"after FormCreate on a drive whose check was cancelled", Designed,
       [](WindowHarness& h) {
         // The drive reports not ready and the queued answer cancels the check. Start then stays
         // off: from "+++++" the row resolves to "--++-".
         h.volumes.Get(h.vol_a).not_ready_total = 1;
         h.dialogs.answers = {NotReadyAnswer::Cancel};
         h.form->FormCreate();
         return Now(h);
       },
       "--==-"},
      {"from the start of a drive check to its end", SearchedWithRows,
       [](WindowHarness& h) { return StatesInsideDriveCheck(h, [&] { h.PickVolume(h.vol_b); }); },
       "--==="},
      {"after the drive box's change handler, drive ready", SearchedWithRows,
       [](WindowHarness& h) {
         // Inside the check the state was "--+++", with the output commands still on. When the
         // handler ends, Start is back and the output group is off: "-+++-".
         h.PickVolume(h.vol_b);
         return Now(h);
       },
       "-+==-"},
      {"after the drive box's change handler, check cancelled", SearchedWithRows,
       [](WindowHarness& h) {
         h.volumes.Get(h.vol_b).not_ready_total = 1;
         h.dialogs.answers = {NotReadyAnswer::Cancel};
         h.PickVolume(h.vol_b);
         return Now(h);
       },
       "--==-"},
      {"after the folder list's change handler", SearchedWithRows,
       [](WindowHarness& h) {
         h.form->DirectoryListBox1->SetDirectory(h.data + "/sub1");
         return Now(h);
       },
       "====-"},
      {"during a search", Started,
       [](WindowHarness& h) {
         std::string seen = "not reached";
         // Overwritten at each folder opened, so the last opening counts. The hook keeps a
         // reference to `seen`, so no further search may run in this row once the lambda has
         // returned.
         h.folders.on_open = [&](std::string_view) { seen = Now(h); };
         h.Search();
         return seen;
       },
       "+----"},
      {"after a complete search with rows", Started,
       [](WindowHarness& h) {
         h.Search();
         return Now(h);
       },
       "-++++"},
      {"after a complete search without rows", SearchedWithRows,
       [](WindowHarness& h) {
         // Starts from a list with rows, so the output group has to go from on to off.
         h.Search("zzz");
         return Now(h);
       },
       "-+++-"},
      {"after a cancelled search", SearchedWithRows,
       [](WindowHarness& h) {
         // The click is queued while the walk is running, so the search begins normally and is
         // cancelled on its way. The output group ends off although the search before it had rows.
         h.folders.on_open = [&](std::string_view) { h.QueueCancelClick(); };
         h.Search();
         return Now(h);
       },
       "-+++-"},
      {"heading switch flipped", SearchedWithRows,
       [](WindowHarness& h) {
         h.form->M_Option_Check->trigger();
         return Now(h);
       },
       "====="},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    // One window per row, so hooks, queued answers and drive states do not leak into the next.
    WindowHarness h;
    m.setup(h);
    // Has to be read between `setup` and `act`, since '=' refers to this state.
    const std::string before = Now(h);
    EXPECT_EQ(m.act(h), Resolve(m.expected, before));
  }
}

TEST(ControlStates, ADisabledMenuCannotBeOpenedDuringASearch) {
  WindowHarness h;
  h.Create();
  // Starts as true, so the test also fails if the hook never runs.
  bool menus_enabled = true;
  h.folders.on_open = [&](std::string_view) {
    // A menu opens through its menuAction, so that is what must be off; a single enabled menu
    // makes this true.
    menus_enabled = h.form->M_File->menuAction()->isEnabled() ||
                    h.form->M_Option->menuAction()->isEnabled() ||
                    h.form->M_Help->menuAction()->isEnabled();
  };
  h.Search();
  EXPECT_FALSE(menus_enabled);
  // The items themselves are never disabled one by one.
  for (QAction* item : {h.form->M_File_Close, h.form->M_Option_Check, h.form->M_Option_Set,
                        h.form->M_Help_Contents, h.form->M_Help_About})
    EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
}

TEST(ControlStates, TheHeadingSwitchStartsClearAndOnlyItsItemFlipsIt) {
  WindowHarness h;
  h.Create();
  EXPECT_FALSE(h.form->Ops().HeadingChecked());
  h.form->M_Option_Check->trigger();
  EXPECT_TRUE(h.form->Ops().HeadingChecked());
  // A whole search runs between the two flips to show that it leaves the switch alone.
  h.Search();
  EXPECT_TRUE(h.form->Ops().HeadingChecked());
  h.form->M_Option_Check->trigger();
  EXPECT_FALSE(h.form->Ops().HeadingChecked());
}

}  // namespace
}  // namespace kova::ui::test
