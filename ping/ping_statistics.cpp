/*
 * Keeps the figures behind the closing summary. RecordRequest files each request in a ring indexed
 * by sequence number, MatchAnswer looks an answer up there and adds first answers to the running
 * sums, and SummaryLines derives the loss, average and deviation from those sums without storing
 * single times.
 */
#include "ping/ping_statistics.h"

#include <cmath>
#include <cstdio>

void RecordRequest(PingStatistics& stats, uint16_t sequence, uint16_t identifier,
                   int64_t sentNs) {
  if (stats.transmitted == 0) stats.firstSentNs = sentNs;
  stats.transmitted++;
  // Sequences 5 and 4101 share slot 5, so the newer request replaces the older. As 65536 is a
  // multiple of 4096, the wrap from 65535 to 0 moves on to the next slot of the ring as usual.
  stats.sent[sequence % PingStatistics::kWindow] = {sentNs, sequence, identifier, true, false};
}

AnswerMatch MatchAnswer(PingStatistics& stats, uint16_t sequence, uint16_t identifier,
                        int64_t nowNs, double& rttMs) {
  PingStatistics::SentRequest& r = stats.sent[sequence % PingStatistics::kWindow];
  // The slot alone proves nothing: a late answer may find a newer request in it.
  if (!r.used || r.sequence != sequence || r.identifier != identifier) return AnswerMatch::Unknown;
  rttMs = double(nowNs - r.sentNs) / 1e6;
  // Duplicates get a round-trip time but stay out of the sums, so received cannot exceed
  // transmitted.
  if (r.answered) {
    stats.duplicates++;
    return AnswerMatch::Duplicate;
  }
  r.answered = true;
  // The first answer must set both bounds, since they start at 0; received is therefore raised
  // only afterwards.
  if (stats.received == 0 || rttMs < stats.minMs) stats.minMs = rttMs;
  if (stats.received == 0 || rttMs > stats.maxMs) stats.maxMs = rttMs;
  stats.received++;
  stats.sumMs += rttMs;
  stats.sumSquaresMs += rttMs * rttMs;
  return AnswerMatch::First;
}

bool AllAnswered(const PingStatistics& stats) { return stats.received == stats.transmitted; }

std::vector<std::string> SummaryLines(const PingStatistics& stats, const std::string& host,
                                      int64_t nowNs) {
  std::vector<std::string> lines{"--- " + host + " knockle statistics ---"};
  char buf[200];
  std::string counts = std::to_string(stats.transmitted) + " packets transmitted, " +
                       std::to_string(stats.received) + " received, ";
  if (stats.duplicates > 0) counts += "+" + std::to_string(stats.duplicates) + " duplicates, ";
  double loss = stats.transmitted == 0 ? 0
                                       : double(stats.transmitted - stats.received) * 100.0 /
                                             double(stats.transmitted);
  int64_t elapsedMs = stats.transmitted == 0 ? 0 : (nowNs - stats.firstSentNs) / 1'000'000;
  std::snprintf(buf, sizeof buf, "%g%% packet loss, time %lldms", loss, (long long)elapsedMs);
  lines.push_back(counts + buf);
  if (stats.received > 0) {
    double n = double(stats.received);
    double avg = stats.sumMs / n;
    // Mean of squares less square of the mean: times of 1 and 3 ms give 10/2 - 4 = 1. Rounding can
    // push nearly equal times slightly below zero, where the root would be NaN.
    double mdev = std::sqrt(std::fmax(0.0, stats.sumSquaresMs / n - avg * avg));
    std::snprintf(buf, sizeof buf, "rtt min/avg/max/mdev = %.3f/%.3f/%.3f/%.3f ms", stats.minMs,
                  avg, stats.maxMs, mdev);
    lines.emplace_back(buf);
  }
  return lines;
}
