#pragma once

// What a campaign tells its caller as it goes: one interface, so that a
// progress line and a progress bar are fed the same way.
//
// Threading: every call comes on the thread that called the front door's
// function (campaign.h), between that call's start and its return, one at a
// time; the workers that make the calls never call an observer. An observer
// shared with another thread (a window's event loop) hands what it is told
// over itself, and must return soon: sending waits for it. An exception
// from an observer ends the run: the calls in flight come back first, and
// are recorded by the next resume as uncertain.

#include <cstdint>
#include <optional>
#include <string>

#include "campaign/import.h"
#include "campaign/journal.h"
#include "campaign/track.h"

namespace tolumbra::campaign {

// What a run found and did to the journal before its first call.
struct Preparation {
  int64_t inFlightMadeUncertain = 0;  // rows a stopped run had left in flight
  int64_t uncertainRequeued = 0;      // uncertain rows to be sent again
  std::optional<Target> movedTo;      // the campaign's new target, when it moved
  // The campaign's delivery time, when it has passed with rows still to send:
  // the service delivers them at once.
  std::optional<int64_t> schedulePassed;
};

// Where a sending run stands, after every batch recorded and once at the end.
struct SendProgress {
  int64_t total = 0;        // rows of the journal
  int64_t alreadyDone = 0;  // of them, sent, uncertain, skipped... before this run
  int64_t doneThisRun = 0;  // rows of this run sent or left uncertain
  StateCounts counts;       // the journal's rows by state, as recorded so far
  double seconds = 0;       // since this run began
  double rate = 0;          // messages per second of this run
};

// What became of one SendArrayByApikey call.
struct BatchReport {
  enum Kind {
    kSent,          // accepted: one identifier per row
    kRefused,       // the service answered with a status other than 0
    kNotProcessed,  // an HTTP refusal that says the request was not processed
    kNotSent,       // failed before any byte of the request left
    kUncertain,     // failed after the request may have reached the service
  } kind = kSent;
  int64_t batch = 0;
  int64_t rows = 0;
  int32_t status = 0;  // the service's status, or the HTTP status of kNotProcessed
  std::string detail;
};

// The throttle's figures in force after a change: slower after the service
// said it was busy, growing back after accepted calls.
struct ThrottleReport {
  int64_t batch = 0;  // receivers a call
  double rate = 0;    // messages per second; 0: no limit
  bool slower = false;
};

class Observer {
 public:
  virtual ~Observer() = default;

  // A row of the receivers file that cannot go out, as it is found.
  virtual void OnBadRow(const BadRow&) {}
  // How far the receivers file is read, at a bounded rate while it is read
  // (ImportOptions::progress) and once at its end.
  virtual void OnImportProgress(const ImportProgress&) {}
  virtual void OnPrepared(const Preparation&) {}
  virtual void OnProgress(const SendProgress&) {}
  virtual void OnBatch(const BatchReport&) {}
  virtual void OnThrottle(const ThrottleReport&) {}
  // Tracking: after every status request of a round.
  virtual void OnTrackRound(const TrackRound&) {}
};

// Tells nothing to no one.
inline Observer& QuietObserver() {
  static Observer quiet;
  return quiet;
}

}  // namespace tolumbra::campaign
