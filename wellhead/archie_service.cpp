/*
 * Parses a request, searches the index and returns the reply text, writing one log line per call.
 * Parse and search failures come back as error text through the same return value. Request text is
 * logged through LogQuote, so a line feed in it cannot split a log line.
 */
#include "wellhead/archie_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "wellhead/archie_reply.h"
#include "protocol/prospero_request.h"

std::string LogQuote(std::string_view text) {
  std::string quoted = "\"";
  // Unsigned, so a byte such as 0xe9 becomes \xe9 and not a sign-extended value too long for the
  // buffer.
  for (unsigned char c : text) {
    if (c < 32 || c > 126 || c == '"' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      quoted += escape;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

ArchieService::ArchieService(const ServiceSettings& settings, std::ostream& log)
    : settings_(settings), log_(log) {}

std::string ArchieService::Answer(const Endpoint& client, std::string_view request) {
  auto started = std::chrono::steady_clock::now();
  ParsedRequest parsed = ParseArchieRequest(request);
  if (!parsed.ok) {
    log_ << "refused " << EndpointText(client) << ": " << LogQuote(parsed.error) << '\n';
    return ErrorReplyText(parsed.error);
  }
  const ArchieQuery& q = parsed.query;
  // Zero means the server's own maximum; with that at 1000, asking for 5000 gets 1000 and asking
  // for 50 gets 50.
  uint32_t max = q.maxHits == 0 ? settings_.maxHits : std::min(q.maxHits, settings_.maxHits);
  std::vector<MatchHit> hits;
  MatchOutcome outcome;
  // Until an index is set, outcome keeps its defaults and hits stays empty.
  if (index_) outcome = index_->Find(q.type, q.target, q.offset, max, settings_.match, hits);
  std::string text;
  if (!outcome.ok) {
    text = ErrorReplyText(outcome.error);
  } else {
    for (const MatchHit& hit : hits) AppendLinkEntry(text, hit);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", ms);
  log_ << "query " << EndpointText(client) << " " << char(q.type) << " " << LogQuote(q.target)
       << " hits " << hits.size() << " time " << time << " ms";
  if (!outcome.ok) log_ << " error " << LogQuote(outcome.error);
  if (outcome.cut) log_ << " (work limit reached)";
  log_ << '\n';  // written out by the serve loop before it waits
  return text;
}
