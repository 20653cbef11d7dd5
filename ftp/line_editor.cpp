/*
 * Edits a command line in place on the console. EditCommandLine runs a LineEditor, whose loop
 * takes a byte, has Classify turn it into a Key and lets Apply change the text and the cursor,
 * after which Redraw writes the line again. Screen positions are worked out from where the
 * console's cursor stood when the editor was built, so the prompt must be written before that. Tab
 * goes through Completions, which reads the command table or a local folder and leaves the line
 * alone. Up and Down walk the session history that Finish adds to.
 */
#include "ftp/line_editor.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "ftp/command_table.h"
#include "ftp/control.h"
#include "ftp/keyboard.h"
#include "ftp/session_log.h"

namespace {

constexpr std::size_t kHistoryLimit = 500;

// Other stands for bytes and sequences without a meaning here; Apply drops them without a redraw.
enum class Key {
  Other, Enter, Escape, Insert, Left, Right, Home, End, Up, Down,
  DeleteBack, DeleteHere, KillToStart, KillToEnd, KillWord, Complete, ClearLine
};

// Whether a double quote before `end` is still open.
bool InOpenQuote(const Text& line, std::size_t end) {
  return std::count(line.begin(), line.begin() + std::ptrdiff_t(std::min(end, line.size())),
                    '"') % 2 == 1;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9 only A9 matches, so the pair counts as
// one character.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Screen columns of a text: one a character (UTF-8 continuation bytes take none).
int Columns(const Text& text, std::size_t end) {
  int n = 0;
  for (std::size_t i = 0; i < end && i < text.size(); ++i)
    if (!Continuation(text[i])) ++n;
  return n;
}

// A key that follows at once, without a wait: a cursor key's sequence comes whole.
bool KeyFollows(FtpClient& c) {
  if (!c.ftp.typeAhead.empty()) return true;
  PollKeyboard(c);
  // An Escape is left in the type-ahead as a key of its own. PollKeyboard also supplies one when
  // scripted input has ended, and that must not be read as part of a sequence.
  return !c.ftp.typeAhead.empty() && c.ftp.typeAhead[0] != char(kKeyEscape);
}

// After ESC: a cursor key's sequence (ESC [ ... or ESC O ...), or Escape itself.
Key ReadSequence(FtpClient& c) {
  // The next byte is only looked at here, so a key that belongs to no sequence stays in the
  // type-ahead.
  if (!KeyFollows(c) || (c.ftp.typeAhead[0] != '[' && c.ftp.typeAhead[0] != 'O'))
    return Key::Escape;
  TakeKey(c);
  Text params;
  // The bound keeps an endless run of parameter bytes from holding the editor here.
  for (int n = 0; n < 16; ++n) {
    if (!KeyFollows(c)) return Key::Other;
    uint8_t b = TakeKey(c);
    // Digits and ";" are collected until a final byte decides. ESC [ 3 ~ gives params "3" and so
    // DeleteHere, while ESC [ 1 ; 5 C ends at "C" and is a plain Right.
    if (b >= 0x30 && b <= 0x3F) {
      params += char(b);
      continue;
    }
    switch (b) {
      case 'A': return Key::Up;
      case 'B': return Key::Down;
      case 'C': return Key::Right;
      case 'D': return Key::Left;
      case 'H': return Key::Home;
      case 'F': return Key::End;
      case '~':
        if (params == "1" || params == "7") return Key::Home;
        if (params == "4" || params == "8") return Key::End;
        if (params == "3") return Key::DeleteHere;
        return Key::Other;
      default: return Key::Other;
    }
  }
  return Key::Other;
}

Key Classify(FtpClient& c, uint8_t key) {
  switch (key) {
    case kKeyEnter: return Key::Enter;
    case kKeyEscape: return ReadSequence(c);
    case 1: return Key::Home;         // Ctrl+A
    case 2: return Key::Left;         // Ctrl+B
    case 4: return Key::DeleteHere;   // Ctrl+D
    case 5: return Key::End;          // Ctrl+E
    case 6: return Key::Right;        // Ctrl+F
    case 9: return Key::Complete;     // Tab
    case 11: return Key::KillToEnd;   // Ctrl+K
    case 14: return Key::Down;        // Ctrl+N
    case 16: return Key::Up;          // Ctrl+P
    case 21: return Key::KillToStart; // Ctrl+U
    case 23: return Key::KillWord;    // Ctrl+W
    case kKeyCtrlX: return Key::ClearLine;
    case kKeyBackspace:
    case 127: return Key::DeleteBack;
    default: return key >= 32 ? Key::Insert : Key::Other;
  }
}

// Holds the state of one line while it is typed. The cursor is a byte offset into the text that
// rests on character starts, whereas screen positions count columns, so Columns converts between
// the two.
class LineEditor {
 public:
  LineEditor(FtpClient& c, Text& text, const Text& prompt)
      : c_(c), con_(c.con), text_(text), prompt_(prompt), historyAt_(c.ftp.history.size()) {
    text_.clear();
    MarkStart();
  }

  // False when the line ended with Escape.
  bool Run() {
    for (;;) {
      con_.ShowCursor(true);
      for (;;) {
        // Checked before every poll, so a closed control connection ends the wait. This way out
        // skips Finish: nothing is logged or put in the history.
        if (!ControlOpen(c_)) return false;
        if (PollKeyboard(c_)) break;
      }
      con_.ShowCursor(false);
      uint8_t byte = TakeKey(c_);
      Key key = Classify(c_, byte);
      if (key == Key::Escape) return Finish(false);
      if (key == Key::Enter) return Finish(true);
      Apply(key, byte);
    }
  }

 private:
  void MarkStart() {
    startX_ = con_.WhereX();
    startY_ = con_.WhereY();
  }

  bool Finish(bool entered) {
    // The cursor goes to the end first, so that the new line starts below all rows of a wrapped
    // text and not in the middle of it.
    cursor_ = text_.size();
    PlaceCursor();
    con_.WriteLine();
    LogLine(c_, text_);
    if (!entered) return false;
    std::vector<Text>& history = c_.ftp.history;
    // Only a repeat of the newest entry is skipped; the same line further back is stored again.
    if (!text_.empty() && (history.empty() || history.back() != text_)) {
      history.push_back(text_);
      if (history.size() > kHistoryLimit) history.erase(history.begin());
    }
    return true;
  }

  void Apply(Key key, uint8_t byte) {
    switch (key) {
      case Key::Insert:
        if (text_.size() >= kMaxTextLength) return;
        text_.insert(cursor_, 1, char(byte));
        ++cursor_;
        break;
      case Key::Left:
        // Steps back at least one byte and on over continuation bytes until a lead byte: behind C3
        // A9 the offset goes from 2 through 1 to 0.
        while (cursor_ > 0 && Continuation(text_[--cursor_])) {
        }
        break;
      case Key::Right:
        if (cursor_ < text_.size())
          while (++cursor_ < text_.size() && Continuation(text_[cursor_])) {
          }
        break;
      case Key::Home: cursor_ = 0; break;
      case Key::End: cursor_ = text_.size(); break;
      case Key::DeleteBack: {
        std::size_t from = cursor_;
        while (from > 0 && Continuation(text_[--from])) {
        }
        text_.erase(from, cursor_ - from);
        cursor_ = from;
        break;
      }
      case Key::DeleteHere: {
        std::size_t to = cursor_;
        if (to < text_.size())
          while (++to < text_.size() && Continuation(text_[to])) {
          }
        text_.erase(cursor_, to - cursor_);
        break;
      }
      case Key::KillToStart:
        text_.erase(0, cursor_);
        cursor_ = 0;
        break;
      case Key::KillToEnd: text_.erase(cursor_); break;
      case Key::KillWord: {
        // The blanks before the cursor, then the word before them.
        std::size_t from = cursor_;
        while (from > 0 && text_[from - 1] == ' ') --from;
        while (from > 0 && text_[from - 1] != ' ') --from;
        text_.erase(from, cursor_ - from);
        cursor_ = from;
        break;
      }
      case Key::ClearLine:
        text_.clear();
        cursor_ = 0;
        break;
      case Key::Up:
      case Key::Down: Recall(key == Key::Up); break;
      case Key::Complete: Complete(); break;
      default: return;
    }
    Redraw();
  }

  void Recall(bool older) {
    const std::vector<Text>& history = c_.ftp.history;
    // Nothing is older than index 0, and nothing is newer than the line being typed, which sits at
    // history.size().
    if (older ? historyAt_ == 0 : historyAt_ >= history.size()) return;
    if (historyAt_ == history.size()) draft_ = text_;  // the line being typed comes back last
    historyAt_ += older ? -1 : 1;
    // With two entries and "dir" typed, Up, Up, Down, Down moves historyAt_ through 1, 0, 1 and 2,
    // where the draft "dir" returns. Changes made to a recalled line are lost on moving on, since
    // the history itself is not touched.
    text_ = historyAt_ == history.size() ? draft_ : history[historyAt_];
    cursor_ = text_.size();
  }

  void Complete() {
    std::size_t wordStart = 0;
    std::vector<Text> found = Completions(c_, text_, cursor_, wordStart);
    if (found.empty()) {
      con_.WriteChar(7);
      return;
    }
    // Shrinks to the longest beginning that all candidates share: "alpha.txt" and "alpine.bin"
    // leave "alp".
    Text common = found[0];
    for (const Text& f : found) {
      std::size_t n = 0;
      while (n < common.size() && n < f.size() && common[n] == f[n]) ++n;
      common.resize(n);
    }
    Text typed = text_.substr(wordStart, cursor_ - wordStart);
    // With "longnames" a name with blanks goes in double quotes, as get and put read it.
    bool open = InOpenQuote(text_, cursor_);
    Text lead = !open && c_.ftp.additions.longnames && common.find(' ') != Text::npos ? "\"" : "";
    // A single match is finished with a blank, after the closing quote if one is open. A folder
    // gets neither, so that the next Tab can go on inside it.
    if (found.size() == 1 && common.back() != '/') common += open || !lead.empty() ? "\" " : " ";
    // Every candidate begins with the typed word, so a longer common part means progress: "al"
    // becomes "alp". A second Tab adds nothing and lists the choices instead.
    if (common.size() > typed.size() || !lead.empty()) {
      Text line = text_.substr(0, wordStart) + lead + common + text_.substr(cursor_);
      if (line.size() > kMaxTextLength) return;
      text_ = line;
      cursor_ = wordStart + lead.size() + common.size();
      return;
    }
    ShowChoices(found);
  }

  // The choices below the line in columns, then the prompt and the line again.
  void ShowChoices(const std::vector<Text>& found) {
    std::size_t keep = cursor_;
    cursor_ = text_.size();
    PlaceCursor();
    con_.WriteLine();
    std::size_t width = 0;
    for (const Text& f : found) width = std::max(width, f.size() + 2);
    // At least one per row, as a name wider than the screen would otherwise make perRow zero, and
    // it is a divisor below. With 80 columns and a longest name of 10, cells are 12 wide and 6
    // fit.
    int perRow = std::max(1, con_.ScreenColumns() / int(width));
    int n = 0;
    for (const Text& f : found) {
      Text cell = f;
      if (++n % perRow != 0 && n != int(found.size())) cell.resize(width, ' ');
      con_.Write(cell);
      if (n % perRow == 0 || n == int(found.size())) con_.WriteLine();
    }
    con_.Write(prompt_);
    MarkStart();
    // Nothing is drawn behind the new prompt yet; the Redraw that Apply makes next writes the line
    // there.
    drawnColumns_ = 0;
    cursor_ = keep;
  }

  // The line written again from its start, what is left of a longer one erased.
  void Redraw() {
    con_.GotoXY(startX_, startY_);
    con_.Write(text_);
    int columns = con_.ScreenColumns();
    int shown = Columns(text_, text_.size());
    int end = startX_ - 1 + shown;
    // Where the text ended tells whether the screen scrolled under it.
    int rowsDown = end / columns;
    // A text that exactly fills a row may leave the cursor in the last column instead of on the
    // next row, so the row counted by the division was not entered.
    if (end > 0 && end % columns == 0 && con_.WhereX() == columns) --rowsDown;
    // If the last row scrolled, the start moved up with it: a text begun on row 25 of 25 that
    // wraps once ends on row 25, so its start is now row 24.
    startY_ = std::max(1, con_.WhereY() - rowsDown);
    if (shown < drawnColumns_) {
      con_.ClrEol();
      // The last row the earlier, longer text reached. With 80 columns, startX_ 5 and 103 columns
      // drawn, (4 + 103) / 80 is 1, so one row below the start is erased too.
      int lastRow = startY_ + (startX_ - 1 + drawnColumns_) / columns;
      for (int row = con_.WhereY() + 1; row <= lastRow && row <= con_.ScreenRows(); ++row) {
        con_.GotoXY(1, row);
        con_.EraseLine();
      }
    }
    drawnColumns_ = shown;
    PlaceCursor();
  }

  void PlaceCursor() {
    int columns = con_.ScreenColumns();
    // Counted from 0 at the left edge of the start row: startX_ 5 with 100 columns before the
    // cursor gives 104, which is column 25 one row down.
    int at = startX_ - 1 + Columns(text_, cursor_);
    con_.GotoXY(at % columns + 1, startY_ + at / columns);
  }

  FtpClient& c_;
  console::Console& con_;
  // The caller's own string, edited directly, so it holds the typed text even when Run returns
  // false.
  Text& text_;
  Text prompt_;
  std::size_t cursor_ = 0;
  // Index of the history entry shown; history.size() means the line being typed.
  std::size_t historyAt_;
  Text draft_;
  int startX_ = 1, startY_ = 1;
  // Columns the last Redraw wrote, from which the next one knows whether something is left to
  // erase.
  int drawnColumns_ = 0;
};

bool IsDirectory(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as one; a failed stat counts as no
  // folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<Text> Completions(FtpClient& c, const Text& line, std::size_t cursor,
                              std::size_t& wordStart) {
  cursor = std::min(cursor, line.size());
  // The search starts before the cursor, so a blank right under it does not count. Cursor 0 is
  // handled apart because cursor - 1 would wrap around.
  std::size_t space = cursor == 0 ? Text::npos : line.rfind(' ', cursor - 1);
  wordStart = space == Text::npos ? 0 : space + 1;
  if (c.ftp.additions.longnames && InOpenQuote(line, cursor))
    wordStart = line.rfind('"', cursor - 1) + 1;  // a quoted name, blanks and all
  Text word = line.substr(wordStart, cursor - wordStart);
  // True when only blanks stand before the word; an all-blank line gives npos, which also passes.
  bool first = line.find_first_not_of(' ') >= wordStart;
  std::vector<Text> found;
  if (first) {
    Text lower = LowerCase(word);
    for (uint16_t n = 1;; ++n) {
      Text command = NthCommandWord(n, c.ftp.additions.words);
      if (command.empty()) break;
      if (command.compare(0, lower.size(), lower) == 0) found.push_back(command);
    }
    return found;
  }
  std::size_t slash = word.rfind('/');
  // The folder keeps its slash: "beta/i" splits into "beta/" and "i", and the match is returned as
  // "beta/inner.txt".
  Text folder = slash == Text::npos ? "" : word.substr(0, slash + 1);
  Text start = slash == Text::npos ? word : word.substr(slash + 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    Text name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && (start.empty() || start[0] != '.')) continue;
    if (name.compare(0, start.size(), start) != 0) continue;
    if (IsDirectory((folder.empty() ? "./" : folder) + name)) name += '/';
    found.push_back(folder + name);
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the list of choices steady.
  std::sort(found.begin(), found.end());
  return found;
}

bool EditCommandLine(FtpClient& c, Text& text, const Text& prompt) {
  // Switched on for this one line only and off again however Run ends.
  c.con.SetKeySequences(true);  // cursor keys reach the editor
  bool entered = LineEditor(c, text, prompt).Run();
  c.con.SetKeySequences(false);
  return entered;
}
