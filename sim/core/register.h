// What the simulated register keeps and how it answers commands. No I/O here: the line engine
// hands in the text of each good command frame and frames the answer.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ecrsim {

struct Item {
  std::string code, descr, dpt, price, stock, price2, bonus = "0", flag = "0";
};
struct Department {
  std::string descr, vat, price;
};
struct Clerk {
  std::string name, pass, flags;
};
struct PrintLine {
  std::string style, text;
};
struct Logo {
  int width = 0, height = 0, mode = 0;
  std::vector<std::string> rows;  // top row first, hex digits as received ("" = not received)
  bool open = false;              // header/rows/end layout between "B/" and "E/"
};

struct Answer {
  int result = 0;
  std::string text;  // reply text (without the closing separator)
};

// Result codes the register gives to malformed commands.
enum Code : int {
  kOk = 0,
  kFieldCount = 1,
  kRangeOrType = 5,
  kBadRequest = 6,
  kItemIndex = 7,
  kDepartmentIndex = 8,
  kClerkIndex = 10,
  kBitmapPacket = 35,
};

class Register {
 public:
  static constexpr int kMaxItem = 99999, kMaxDepartment = 999, kMaxClerk = 99, kLogos = 8;

  // Carries out one command; a rejected command changes nothing.
  Answer handle(const std::string& command);

  std::map<int, Item> items;
  std::map<int, Department> departments;
  std::map<int, Clerk> clerks;
  std::vector<PrintLine> header = std::vector<PrintLine>(6);
  std::vector<PrintLine> footer = std::vector<PrintLine>(3);
  std::string message;
  std::string display;  // the last "7/" text
  Logo logos[kLogos];
  std::string model = "ECR-SIM", serial = "0001";

 private:
  Answer info() const;
  Answer logoRow(const std::vector<std::string>& f);
};

// "a/b/c/" -> {a, b, c}. Every field ends with '/'; *complete is false when text follows the last
// separator.
std::vector<std::string> splitFields(const std::string& command, bool* complete);

}  // namespace ecrsim
