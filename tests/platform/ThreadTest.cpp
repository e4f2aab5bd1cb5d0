/*
 * Exercises threads whose calls must run on the main thread, played here by the test itself. A
 * worker hands a call to Synchronize and blocks until the main thread serves it, which happens in
 * ProcessMessages, WaitUntil, Run, WaitFor or the wait in a thread's destructor. Locals shared
 * with a worker are therefore either atomic or read after such a wait. Hooks set on the
 * application or the message dialog are global, so each test puts the old one back.
 */
#include <qvx/platform/Application.h>
#include <qvx/platform/MessageDialog.h>
#include <qvx/platform/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace qvx;

namespace {

// A thread whose body is a function.
class TLambdaThread : public TThread {
public:
  TLambdaThread(std::function<void(TLambdaThread&)> Body, bool Suspended, std::atomic<bool>* Destroyed = nullptr)
      : TThread(Suspended), FBody(std::move(Body)), FDestroyed(Destroyed) {
    // Comes after FBody and FDestroyed are set, because Execute uses FBody and must not run before
    // it exists.
    AfterConstruction();
  }
  ~TLambdaThread() override {
    // The wait belongs in this destructor: by the time the base destructor runs, FBody is gone and
    // Execute no longer refers to this class. The flag is set after it, so a true flag means the
    // body has ended.
    TerminateAndWait();
    if (FDestroyed) FDestroyed->store(true);
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;

protected:
  void Execute() override { FBody(*this); }

private:
  std::function<void(TLambdaThread&)> FBody;
  std::atomic<bool>* FDestroyed;
};

TEST(Synchronize, OnTheMainThreadRunsAtOnce) {
  bool Ran = false;
  TThread::Synchronize(nullptr, [&] { Ran = true; });
  EXPECT_TRUE(Ran);
}

TEST(Synchronize, AWorkerWaitsUntilTheMainThreadRunsItsCall) {
  std::atomic<bool> Queued{false}, Returned{false};
  bool RanOnMain = false;
  auto* T = new TLambdaThread(
      [&](TLambdaThread& Self) {
        Queued = true;
        Self.Synchronize([&] { RanOnMain = IsMainThread(); });
        Returned = true;
      },
      false);
  while (!Queued) std::this_thread::yield();
  // Queued is set just before the call is handed over, so the pause gives the worker time to get
  // into Synchronize and, if it failed to block, to set Returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Returned);  // still waiting for the main thread
  // Runs queued calls on this thread until the condition holds. A plain loop on Returned would
  // hang, as nobody would serve the worker.
  Application().WaitUntil([&] { return Returned.load(); });
  EXPECT_TRUE(RanOnMain);
  EXPECT_EQ(T->WaitFor(), 0);
  delete T;
}

TEST(Synchronize, ProcessMessagesRunsQueuedCallsBeforeThePumpHook) {
  std::vector<std::string> Order;
  std::atomic<bool> Woken{false};
  // The hook fires when a worker needs the main thread, so Woken tells that the call is waiting.
  // The loop below only yields and does not serve it, which leaves the call for ProcessMessages.
  std::function<void()> OldWake = Application().SetWakeMainThreadHook([&] { Woken = true; });
  TLambdaThread T([&](TLambdaThread& Self) { Self.Synchronize([&] { Order.push_back("call"); }); }, false);
  while (!Woken) std::this_thread::yield();
  std::function<void()> Old = Application().SetPumpHook([&] { Order.push_back("hook"); });
  Application().ProcessMessages();
  Application().SetPumpHook(Old);
  Application().SetWakeMainThreadHook(OldWake);
  T.WaitFor();
  EXPECT_EQ(Order, (std::vector<std::string>{"call", "hook"}));
}

TEST(Synchronize, AnErrorOfTheCallIsRaisedInTheWorker) {
  std::string Caught;
  TLambdaThread T(
      [&](TLambdaThread& Self) {
        try {
          // The lambda throws on the main thread while it serves WaitFor, and the error travels
          // back to be caught in the worker.
          Self.Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& E) {
          Caught = E.what();
        }
      },
      false);
  T.WaitFor();
  EXPECT_EQ(Caught, "boom");
}

TEST(Thread, WaitForServicesSynchronizeAndAnswersTheReturnValue) {
  int Calls = 0;
  TLambdaThread T(
      [&](TLambdaThread& Self) {
        // Calls needs no atomic: each increment runs on the main thread inside WaitFor, which must
        // keep serving the queue while it waits.
        for (int I = 0; I < 3; ++I) Self.Synchronize([&] { ++Calls; });
        Self.SetReturnValue(42);
      },
      false);
  EXPECT_EQ(T.WaitFor(), 42);
  EXPECT_EQ(Calls, 3);
  EXPECT_TRUE(T.Finished());
}

TEST(Thread, AnEscapingErrorBecomesTheFatalException) {
  TLambdaThread T([](TLambdaThread&) { throw std::logic_error("bad"); }, false);
  T.WaitFor();
  // Stops the test on null, since rethrowing a null exception pointer is undefined.
  ASSERT_TRUE(T.FatalException());
  EXPECT_THROW(std::rethrow_exception(T.FatalException()), std::logic_error);
}

TEST(Thread, FreeOnTerminateDeletesItselfAfterOnTerminateRanOnTheMainThread) {
  std::atomic<bool> Destroyed{false};
  bool TerminateOnMain = false;
  // Created suspended, so that FreeOnTerminate and OnTerminate are in place before the thread can
  // finish.
  auto* T = new TLambdaThread([](TLambdaThread&) {}, true, &Destroyed);
  T->SetFreeOnTerminate(true);
  T->OnTerminate = [&](TObject*) { TerminateOnMain = IsMainThread(); };
  EXPECT_THROW(T->WaitFor(), EThread);
  T->Start();
  // Waits on the separate flag because T may be deleted at any moment after Start and must not be
  // touched.
  Application().WaitUntil([&] { return Destroyed.load(); });
  EXPECT_TRUE(TerminateOnMain);
}

TEST(Thread, ExecuteRunsEvenWhenTerminatedBeforeItStarted) {
  std::atomic<bool> SawTerminated{false};
  TLambdaThread T([&](TLambdaThread& Self) { SawTerminated = Self.Terminated(); }, true);
  EXPECT_TRUE(T.Suspended());
  EXPECT_THROW(T.WaitFor(), EThread);
  // Terminate only raises a flag. The body still runs once after Start and has to look at
  // Terminated itself.
  T.Terminate();
  T.Start();
  EXPECT_THROW(T.Start(), EThread);
  T.WaitFor();
  EXPECT_TRUE(SawTerminated);
}

TEST(Thread, DeletingARunningThreadTerminatesAndWaits) {
  std::atomic<bool> Left{false};
  auto* T = new TLambdaThread(
      [&](TLambdaThread& Self) {
        while (!Self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Self.Synchronize([] {});  // still served while the owner waits
        Left = true;
      },
      false);
  // The destructor sets Terminated, which ends the loop, and then waits for the rest of the body,
  // so Left is already true when delete returns.
  delete T;
  EXPECT_TRUE(Left);
}

TEST(Thread, APriorityGivenBeforeTheStartIsTheThreadsNiceValue) {
  // -100 lies outside the range of nice values, so it shows if the body never ran.
  std::atomic<int> Nice{-100};
  // On Linux the nice value belongs to the single thread, hence the thread id and not the process
  // id.
  TLambdaThread T([&](TLambdaThread&) { Nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }, true);
  int Base = ::getpriority(PRIO_PROCESS, 0);
  T.SetPriority(tpLower);
  T.Start();
  T.WaitFor();
  EXPECT_EQ(T.Priority(), tpLower);
  // tpLower means nice 5, but the thread does not go below the value it started with: a base of 0
  // gives 5, a base of 10 stays 10.
  EXPECT_EQ(Nice, std::max(Base, 5));
}

TEST(Application, RunServesWorkersUntilTerminated) {
  // In this style the child process starts the test program afresh instead of carrying on from a
  // fork, which is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int Served = 0;
        TLambdaThread T(
            [&](TLambdaThread& Self) {
              Self.Synchronize([&] { ++Served; });
              // Run ends only through this second call, so exit code 7 proves that both calls were
              // served and that Run returned afterwards.
              Self.Synchronize([&] {
                ++Served;
                Application().Terminate();
              });
            },
            false);
        Application().Run();
        T.WaitFor();
        std::exit(Served == 2 && Application().Terminated() ? 7 : 1);
      },
      testing::ExitedWithCode(7), "");
}

TEST(MessageDialog, WithoutAHookTheTextGoesToStandardError) {
  testing::internal::CaptureStderr();
  int32_t R = MessageDlg("Invalid search expression", mtError, {mbYes}, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid search expression\n");
  EXPECT_EQ(R, mrYes);
  testing::internal::CaptureStderr();
  // The answer is mrOk although mbCancel is listed first. With no hook nobody is asked, and the
  // result is picked from the buttons offered.
  EXPECT_EQ(MessageDlg("?", mtConfirmation, {mbCancel, mbOK}, 0), mrOk);
  // Ends the second capture; its text is not checked.
  testing::internal::GetCapturedStderr();
}

TEST(MessageDialog, AHookReceivesEverythingAndAnswers) {
  std::string Seen;
  TMessageDialogHook Old =
      SetMessageDialogHook([&](const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons B, int32_t Help) {
        // The button set appears as bits: mbYes is 1 and mbNo is 2, together 3. With type 0 and
        // help number 9 this makes "m/0/3/9".
        Seen = Msg + "/" + std::to_string(Type) + "/" + std::to_string(B.ToBits()) + "/" + std::to_string(Help);
        return mrNo;
      });
  EXPECT_EQ(MessageDlg("m", mtWarning, {mbYes, mbNo}, 9), mrNo);
  SetMessageDialogHook(Old);
  EXPECT_EQ(Seen, "m/0/3/9");
}

}  // namespace
