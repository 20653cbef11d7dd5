#pragma once
// What knockle's summary counts: the requests sent, the answers to them, and their
// round-trip times on the monotonic clock.
#include <cstdint>
#include <string>
#include <vector>

struct PingStatistics {
  // The requests of the last kWindow sequence numbers, by sequence number.
  struct SentRequest {
    int64_t sentNs = 0;
    uint16_t sequence = 0;
    uint16_t identifier = 0;
    bool used = false;
    bool answered = false;
  };
  static constexpr uint16_t kWindow = 4096;

  std::vector<SentRequest> sent = std::vector<SentRequest>(kWindow);
  uint64_t transmitted = 0;
  uint64_t received = 0;  // first answers to requests of ours
  uint64_t duplicates = 0;
  int64_t firstSentNs = 0;
  double minMs = 0, maxMs = 0, sumMs = 0, sumSquaresMs = 0;
};

enum class AnswerMatch { First, Duplicate, Unknown };

void RecordRequest(PingStatistics& stats, uint16_t sequence, uint16_t identifier, int64_t sentNs);
// An echo reply with this sequence number and identifier arrived at nowNs: First (its
// time counted) or Duplicate, with its round trip in `rttMs`, or Unknown (not a request
// of ours among the last kWindow).
AnswerMatch MatchAnswer(PingStatistics& stats, uint16_t sequence, uint16_t identifier,
                        int64_t nowNs, double& rttMs);
// Whether every request sent so far has been answered.
bool AllAnswered(const PingStatistics& stats);

// The summary as ping writes it: a heading naming the host, the counts, the loss and
// the time since the first request, and the round trips when any came.
std::vector<std::string> SummaryLines(const PingStatistics& stats, const std::string& host,
                                      int64_t nowNs);
