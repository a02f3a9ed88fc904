/*
 * Pins the exact text of an ADIF record, then two helpers beside it: one takes signal reports from
 * the opening words of a comment, the other decides which characters may be carried. The tables
 * compare whole strings, so one changed space or length fails. No terminal is started.
 */
#include "commands/adif_record.h"

#include <gtest/gtest.h>

namespace rtty {
namespace {

TEST(AdifRecord, FrequencyInMegahertzWithItsBand) {
  struct Case {
    std::int64_t hz;
    const char* fields;  // what follows MODE
  };
  // The number in a tag counts the characters of its value: 14.085 is 6, 14.083525 is 9. Trailing
  // zeros go, but three decimals stay, so 7000000 Hz is 7.000.
  const Case cases[] = {
      {14'085'000, "<FREQ:6>14.085 <BAND:3>20m "},
      {14'083'525, "<FREQ:9>14.083525 <BAND:3>20m "},
      {7'000'000, "<FREQ:5>7.000 <BAND:3>40m "},          // a band's edges are in it
      {29'700'000, "<FREQ:6>29.700 <BAND:3>10m "},
      {29'700'001, "<FREQ:9>29.700001 "},                  // just past: no band
      {10'140'000, "<FREQ:6>10.140 <BAND:3>30m "},
      {137'000, "<FREQ:5>0.137 <BAND:5>2190m "},
      {144'800'000, "<FREQ:7>144.800 <BAND:2>2m "},
      {1'296'200'000, "<FREQ:8>1296.200 <BAND:4>23cm "},
      {119'990'000'000, "<FREQ:10>119990.000 <BAND:5>2.5mm "},
      {0, ""},                                             // not known: neither
  };
  for (const Case& c : cases) {
    AdifContact contact;
    contact.call = "K1ABC";
    contact.utc = {2024, 2, 29, 23, 5, 9};
    contact.frequencyHz = c.hz;
    const std::string opening = "<CALL:5>K1ABC <QSO_DATE:8>20240229 <TIME_ON:6>230509 <MODE:4>RTTY ";
    EXPECT_EQ(AdifRecord(contact), opening + c.fields + "<EOR>\n") << c.hz;
  }
}

TEST(AdifRecord, ReportsAreTheWordsTheCommentsOpenWith) {
  struct Case {
    const char* comment;
    const char* sent;
    const char* received;
  };
  const Case cases[] = {
      {"599 579 TNX", "599", "579"},
      {"  599   599", "599", "599"},
      {"599 TNX 579", "599", ""},
      {"599 05", "599", ""},      // a contest's zone is no report
      {"TNX 599", "", ""},
      {"5995 579", "", ""},
      {"609", "", ""},            // readability 1 to 5
      {"590", "", ""},            // tone 1 to 9
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both start as x, so an expected empty string proves that ReportsIn cleared it and did not
    // merely leave it alone.
    std::string sent = "x", received = "x";
    ReportsIn(c.comment, sent, received);
    EXPECT_EQ(sent, c.sent) << c.comment;
    EXPECT_EQ(received, c.received) << c.comment;
  }
}

TEST(AdifRecord, OnlyPrintableAsciiIsCarried) {
  // Space and ~ are the ends of the accepted range, and text that looks like a tag passes.
  EXPECT_TRUE(AdifCarries(" !~ DL1ABC <EOR>"));
  EXPECT_FALSE(AdifCarries("M\x81LLER"));  // code page 437's u with two dots
  EXPECT_FALSE(AdifCarries("TAB\tHERE"));
  EXPECT_FALSE(AdifCarries("\x7f"));
}

}  // namespace
}  // namespace rtty
