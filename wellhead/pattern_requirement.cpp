#include "wellhead/pattern_requirement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace {

constexpr std::size_t kLongestRun = 32;  // longer runs keep their ends
constexpr int kDeepest = 64;             // groups nested deeper: nothing is known
constexpr unsigned char kLineEnd = '\n';

ByteSet Range(unsigned lo, unsigned hi) {
  ByteSet set;
  for (unsigned c = lo; c <= hi; ++c) set.set(c);
  return set;
}

ByteSet LineEnd() { return Range(kLineEnd, kLineEnd); }

bool IsPunct(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// What is known of the text a piece of the pattern matches. Fixed: every match is `run`
// exactly (one byte of each set). Otherwise every match starts with `prefix` and ends with
// `suffix` (either may be empty) and holds every clause.
struct Info {
  bool fixed = true;
  ByteRun run;
  ByteRun prefix, suffix;
  std::vector<std::vector<ByteRun>> clauses;
};

Info Unknown() {
  Info info;
  info.fixed = false;
  return info;
}

ByteRun Front(const ByteRun& run, std::size_t n) {
  return ByteRun(run.begin(), run.begin() + std::min(n, run.size()));
}

ByteRun Back(const ByteRun& run, std::size_t n) {
  return ByteRun(run.end() - std::min(n, run.size()), run.end());
}

// A fixed run grown too long is known by its two ends.
Info Bounded(Info info) {
  if (info.fixed && info.run.size() > kLongestRun) {
    info.fixed = false;
    info.prefix = Front(info.run, kLongestRun);
    info.suffix = Back(info.run, kLongestRun);
    info.run.clear();
  }
  if (!info.fixed) {
    if (info.prefix.size() > kLongestRun) info.prefix = Front(info.prefix, kLongestRun);
    if (info.suffix.size() > kLongestRun) info.suffix = Back(info.suffix, kLongestRun);
  }
  return info;
}

ByteRun Joined(ByteRun a, const ByteRun& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Info Concat(Info a, Info b) {
  Info out;
  if (a.fixed && b.fixed) {
    out.run = Joined(std::move(a.run), b.run);
    return Bounded(std::move(out));
  }
  out.fixed = false;
  out.prefix = a.fixed ? Joined(a.run, b.prefix) : a.prefix;
  out.suffix = b.fixed ? Joined(a.suffix, b.run) : b.suffix;
  out.clauses = std::move(a.clauses);
  out.clauses.insert(out.clauses.end(), b.clauses.begin(), b.clauses.end());
  if (!a.fixed && !b.fixed) {
    ByteRun middle = Joined(Back(a.suffix, kLongestRun), Front(b.prefix, kLongestRun));
    if (!middle.empty()) out.clauses.push_back({std::move(middle)});
  }
  return Bounded(std::move(out));
}

double StaticWeight(const ByteRun& run) {
  double bits = 0;
  for (const ByteSet& set : run) bits += std::log2(256.0 / double(std::max<std::size_t>(1, set.count())));
  return bits;
}

// The one clause of a branch that tells most apart (empty when nothing is known).
std::vector<ByteRun> StrongestClause(const Info& info) {
  std::vector<std::vector<ByteRun>> choices = info.clauses;
  if (info.fixed) {
    choices.push_back({info.run});
  } else {
    choices.push_back({info.prefix});
    choices.push_back({info.suffix});
  }
  std::vector<ByteRun> best;
  double bestWeight = 0;
  for (const auto& clause : choices) {
    double weight = 1e9;
    for (const ByteRun& run : clause) weight = std::min(weight, StaticWeight(run));
    if (weight > bestWeight) {
      bestWeight = weight;
      best = clause;
    }
  }
  return best;
}

Info Alternate(const std::vector<Info>& branches) {
  bool sameWidth = true;
  for (const Info& b : branches) {
    sameWidth = sameWidth && b.fixed && b.run.size() == branches[0].run.size();
  }
  Info out;
  if (sameWidth) {
    out.run = branches[0].run;
    for (const Info& b : branches) {
      for (std::size_t i = 0; i < out.run.size(); ++i) out.run[i] |= b.run[i];
    }
    return out;
  }
  out.fixed = false;
  // Every branch starts with its prefix: the first bytes, each from any branch's set.
  auto ends = [&](bool front) {
    std::size_t n = kLongestRun;
    for (const Info& b : branches) n = std::min(n, (b.fixed ? b.run : front ? b.prefix : b.suffix).size());
    ByteRun shared(n);
    for (const Info& b : branches) {
      const ByteRun& r = b.fixed ? b.run : front ? b.prefix : b.suffix;
      for (std::size_t i = 0; i < n; ++i) shared[i] |= front ? r[i] : r[r.size() - n + i];
    }
    return shared;
  };
  out.prefix = ends(true);
  out.suffix = ends(false);
  std::vector<ByteRun> either;
  for (const Info& b : branches) {
    std::vector<ByteRun> clause = StrongestClause(b);
    if (clause.empty()) return out;  // a branch that may hold anything
    either.insert(either.end(), clause.begin(), clause.end());
  }
  out.clauses.push_back(std::move(either));
  return out;
}

Info Repeat(Info a, int min, int max) {
  if (min == 0) return max == 0 ? Info{} : Unknown();
  if (a.fixed) {
    ByteRun times;
    for (int i = 0; i < min && times.size() <= 2 * kLongestRun; ++i) times = Joined(times, a.run);
    if (min == max && times.size() <= 2 * kLongestRun) {
      Info out;
      out.run = std::move(times);
      return Bounded(std::move(out));
    }
    Info out = Unknown();
    out.prefix = times;
    out.suffix = times;
    return Bounded(std::move(out));
  }
  if (min >= 2) {
    ByteRun middle = Joined(a.suffix, a.prefix);
    if (!middle.empty()) a.clauses.push_back({std::move(middle)});
  }
  return Bounded(std::move(a));
}

// Reads the pattern as RE2 does in the index's syntax, as far as the requirement needs; any
// form it does not know ends the reading (`failed`), and then nothing is required.
class PatternReader {
 public:
  explicit PatternReader(std::string_view pattern) : p_(pattern) {}

  std::optional<Info> Read() {
    Info info = Alternation(0, true);
    if (failed_ || i_ != p_.size()) return std::nullopt;
    return info;
  }

 private:
  bool More() const { return i_ < p_.size(); }
  unsigned char Peek(std::size_t ahead = 0) const {
    return i_ + ahead < p_.size() ? static_cast<unsigned char>(p_[i_ + ahead]) : 0;
  }
  Info Fail() {
    failed_ = true;
    return Unknown();
  }

  Info Alternation(int depth, bool top) {
    if (depth > kDeepest) return Fail();
    std::vector<Info> branches{Concatenation(depth, top)};
    while (!failed_ && More() && Peek() == '|') {
      ++i_;
      branches.push_back(Concatenation(depth, top));
    }
    return branches.size() == 1 ? std::move(branches[0]) : Alternate(branches);
  }

  // At the top, a first "^" and a last "$" pin the match to the name's ends; elsewhere they
  // (and word boundaries) are left out, which only asks less.
  Info Concatenation(int depth, bool top) {
    Info acc;
    bool first = true, startPinned = false, endPinned = false;
    while (!failed_ && More() && Peek() != '|' && Peek() != ')') {
      bool bareAnchor = Peek() == '^' || Peek() == '$';
      unsigned char anchor = Peek();
      Info item = Atom(depth);
      bool repeated = false;
      while (!failed_ && More() && (Peek() == '*' || Peek() == '+' || Peek() == '?' || Peek() == '{')) {
        item = Quantified(std::move(item));
        repeated = true;
      }
      if (top && bareAnchor && !repeated) {
        if (anchor == '^' && first) startPinned = true;
        if (anchor == '$' && (!More() || Peek() == '|')) endPinned = true;
      }
      acc = Concat(std::move(acc), std::move(item));
      first = false;
    }
    if (startPinned) acc = Concat(Info{true, {LineEnd()}, {}, {}, {}}, std::move(acc));
    if (endPinned) acc = Concat(std::move(acc), Info{true, {LineEnd()}, {}, {}, {}});
    return acc;
  }

  Info Quantified(Info item) {
    unsigned char q = Peek();
    ++i_;
    if (q == '*') return Repeat(std::move(item), 0, -1);
    if (q == '+') return Repeat(std::move(item), 1, -1);
    if (q == '?') return Repeat(std::move(item), 0, 1);
    // {n}, {n,}, {n,m}; any other brace is a form not followed here.
    auto number = [&](int& out) {
      if (!std::isdigit(Peek())) return false;
      out = 0;
      while (std::isdigit(Peek()) && out <= 1000) out = out * 10 + (p_[i_++] - '0');
      return out <= 1000;
    };
    int min = 0, max = 0;
    if (!number(min)) return Fail();
    max = min;
    if (Peek() == ',') {
      ++i_;
      max = -1;
      if (Peek() != '}' && !number(max)) return Fail();
    }
    if (Peek() != '}') return Fail();
    ++i_;
    return Repeat(std::move(item), min, max);
  }

  Info Single(ByteSet set) {
    set.reset(kLineEnd);  // a name holds no line end
    Info info;
    info.run.push_back(set);
    return info;
  }

  // \d \s \w; nullopt for any other letter.
  static std::optional<ByteSet> PerlClass(unsigned char c) {
    if (c == 'd') return Range('0', '9');
    if (c == 's') return Range('\t', '\r') | Range(' ', ' ');
    if (c == 'w') return Range('0', '9') | Range('A', 'Z') | Range('a', 'z') | Range('_', '_');
    return std::nullopt;
  }

  Info Atom(int depth) {
    unsigned char c = Peek();
    switch (c) {
      case '(': {
        ++i_;
        if (Peek() == '?') return Fail();
        Info inner = Alternation(depth + 1, false);
        if (failed_ || Peek() != ')') return Fail();
        ++i_;
        return inner;
      }
      case '[':
        ++i_;
        return Class();
      case '.':
        ++i_;
        return Unknown();  // one character, of one to four bytes
      case '^':
      case '$':
        ++i_;
        return Info{};
      case '\\': {
        unsigned char e = Peek(1);
        i_ += 2;
        if (auto set = PerlClass(e)) return Single(*set);
        if (e == 'D' || e == 'S' || e == 'W') return Negated(*PerlClass(char(e - 'A' + 'a')));
        if (e == 'b' || e == 'B') return Info{};
        if (IsPunct(e)) return Single(Range(e, e));
        return Fail();
      }
      case '*':
      case '+':
      case '?':
      case '{':
        return Fail();
      default:
        return Character();
    }
  }

  // A literal character, the bytes of its UTF-8 form.
  Info Character() {
    unsigned char c = Peek();
    std::size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                      : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i_ + length > p_.size()) return Fail();
    // Only the shortest form of a character is taken, the one RE2 matches.
    unsigned char second = Peek(1);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
      return Fail();
    Info info;
    for (std::size_t k = 0; k < length; ++k) {
      unsigned char b = Peek(k);
      if (k > 0 && (b & 0xC0) != 0x80) return Fail();
      info.run.push_back(Range(b, b));
    }
    i_ += length;
    if (c == kLineEnd) return Fail();
    return info;
  }

  // One class member's character: plain ASCII or an escaped punctuation mark.
  bool ClassCharacter(unsigned char& out) {
    unsigned char c = Peek();
    if (c == '\\') {
      if (!IsPunct(Peek(1))) return false;
      out = Peek(1);
      i_ += 2;
      return true;
    }
    if (c == 0 || c >= 0x80) return false;
    out = c;
    ++i_;
    return true;
  }

  static std::optional<ByteSet> NamedClass(std::string_view name) {
    struct Named {
      std::string_view name;
      ByteSet set;
    };
    static const Named kNamed[] = {
        {"alnum", Range('0', '9') | Range('A', 'Z') | Range('a', 'z')},
        {"alpha", Range('A', 'Z') | Range('a', 'z')},
        {"ascii", Range(0, 0x7F)},
        {"blank", Range('\t', '\t') | Range(' ', ' ')},
        {"cntrl", Range(0, 0x1F) | Range(0x7F, 0x7F)},
        {"digit", Range('0', '9')},
        {"graph", Range('!', '~')},
        {"lower", Range('a', 'z')},
        {"print", Range(' ', '~')},
        {"punct", Range('!', '/') | Range(':', '@') | Range('[', '`') | Range('{', '~')},
        {"space", Range('\t', '\r') | Range(' ', ' ')},
        {"upper", Range('A', 'Z')},
        {"word", Range('0', '9') | Range('A', 'Z') | Range('a', 'z') | Range('_', '_')},
        {"xdigit", Range('0', '9') | Range('A', 'F') | Range('a', 'f')},
    };
    for (const Named& n : kNamed) {
      if (n.name == name) return n.set;
    }
    return std::nullopt;
  }

  // After "[": up to and with the closing "]". A negated class matches characters of any
  // width, so only its end is read.
  Info Class() {
    bool negated = Peek() == '^';
    if (negated) ++i_;
    ByteSet set;
    bool first = true;
    for (;;) {
      if (!More()) return Fail();
      unsigned char c = Peek();
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == '[' && Peek(1) == ':') {
        std::size_t close = p_.find(":]", i_ + 2);
        if (close == std::string_view::npos) return Fail();
        auto named = NamedClass(p_.substr(i_ + 2, close - i_ - 2));
        if (!named) return Fail();
        set |= *named;
        i_ = close + 2;
        continue;
      }
      if (c == '\\') {
        if (auto perl = PerlClass(Peek(1))) {
          set |= *perl;
          i_ += 2;
          continue;
        }
      }
      unsigned char lo, hi;
      if (!ClassCharacter(lo)) return Fail();
      hi = lo;
      if (Peek() == '-' && Peek(1) != ']' && i_ + 1 < p_.size()) {
        ++i_;
        if (!ClassCharacter(hi) || hi < lo) return Fail();
      }
      set |= Range(lo, hi);
    }
    if (negated) return Negated(set);
    return Single(set);
  }

  // Any character but those of an ASCII set (nor a line end): one byte outside it, or a
  // longer character, all of whose bytes are above ASCII.
  static Info Negated(const ByteSet& set) {
    ByteSet outside = ~set & Range(0, 0x7F);
    outside.reset(kLineEnd);
    outside |= Range(0x80, 0xFF);
    Info info = Unknown();
    info.prefix = {outside};
    info.suffix = {outside};
    return info;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool failed_ = false;
};

// Drops what tells nothing: runs of line ends alone, and clauses with such a run.
NameRequirement Cleaned(std::vector<std::vector<ByteRun>> clauses) {
  NameRequirement out;
  for (auto& clause : clauses) {
    bool useful = !clause.empty();
    for (const ByteRun& run : clause) {
      bool real = false;
      for (const ByteSet& set : run) real = real || !(set == LineEnd());
      useful = useful && real;
    }
    if (useful) out.clauses.push_back(std::move(clause));
  }
  return out;
}

bool RunOccurs(const ByteRun& run, std::string_view text) {
  if (run.size() > text.size()) return false;
  for (std::size_t at = 0; at + run.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < run.size() && run[k].test(static_cast<unsigned char>(text[at + k]))) ++k;
    if (k == run.size()) return true;
  }
  return false;
}

}  // namespace

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_posix_syntax(true);
  options.set_one_line(false);
  options.set_never_nl(true);
  options.set_perl_classes(true);
  options.set_word_boundary(true);
  options.set_log_errors(false);
  return options;
}

NameRequirement PatternRequirement(std::string_view pattern) {
  std::optional<Info> info = PatternReader(pattern).Read();
  if (!info) return {};
  auto clauses = std::move(info->clauses);
  const ByteRun& front = info->fixed ? info->run : info->prefix;
  // A pinned match leads with the line end before the name, as its runs do.
  ByteSet lead = front.empty() ? ByteSet().set() : front[0];
  if (info->fixed) {
    clauses.push_back({info->run});
  } else {
    clauses.push_back({info->prefix});
    clauses.push_back({info->suffix});
  }
  NameRequirement out = Cleaned(std::move(clauses));
  out.lead = lead;
  return out;
}

bool LeadsWithLiteral(const NameRequirement& requirement) {
  const ByteSet& lead = requirement.lead;
  // RE2 finds the start of a line no faster than any other place.
  if (lead.test(kLineEnd)) return false;
  if (lead.count() == 1) return true;
  if (lead.count() != 2) return false;
  for (unsigned c = 'a'; c <= 'z'; ++c) {
    if (lead.test(c) && lead.test(c - 'a' + 'A')) return true;
  }
  return false;
}

NameRequirement NoCaseRequirement(std::string_view literal) {
  // Letters fold to their other case; k and s also to the Kelvin sign and the long s, whose
  // UTF-8 forms are longer, and any other character beyond ASCII may fold to a form of
  // another length: those end a run.
  std::vector<std::vector<ByteRun>> clauses;
  ByteRun run;
  std::optional<ByteSet> lead;
  auto flush = [&] {
    if (!run.empty()) clauses.push_back({run});
    run.clear();
  };
  for (unsigned char c : literal) {
    unsigned char lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    if (c >= 0x80 || c == kLineEnd || lower == 'k' || lower == 's') {
      flush();
      if (!lead) lead = ByteSet().set();
      continue;
    }
    ByteSet set = Range(c, c);
    if (lower >= 'a' && lower <= 'z') set |= Range(lower, lower) | Range(lower - 'a' + 'A', lower - 'a' + 'A');
    run.push_back(set);
    if (!lead) lead = set;
  }
  flush();
  NameRequirement out = Cleaned(std::move(clauses));
  if (lead) out.lead = *lead;
  return out;
}

bool Satisfies(const NameRequirement& requirement, std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.append(1, '\n').append(name).append(1, '\n');
  for (const auto& clause : requirement.clauses) {
    bool any = false;
    for (const ByteRun& run : clause) any = any || RunOccurs(run, text);
    if (!any) return false;
  }
  return true;
}
