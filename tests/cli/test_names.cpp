// Where kalvora-check's names come from: the command line's names and builders under the chosen
// TLDs, and standard input read line by line as it arrives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/namelist.h"
#include "cli/namesource.h"

namespace kalvora::cli {
namespace {

using Names = std::vector<std::string>;

Options With(void (*set)(Options&)) {
    Options options;
    set(options);
    return options;
}

TEST(CliNames, BuildersAndNamesUnderTheChosenTlds) {
    const struct {
        const char* label;
        Options options;
        Names tlds;
        std::size_t count;
        Names first;  // the first names, in order
        std::string last;
    } cases[] = {
        {"names_as_given",
         With([](Options& o) {
             o.names = {"kalvora.com", "bücher.de"};
         }),
         {},
         2,
         {"kalvora.com", "bücher.de"},
         "bücher.de"},
        {"base_names_tld_fastest",
         With([](Options& o) {
             o.names = {"kalvora", "zembrit"};
         }),
         {"com", "io"},
         4,
         {"kalvora.com", "kalvora.io", "zembrit.com"},
         "zembrit.io"},
        {"formula_under_com_like_the_app",
         With([](Options& o) { o.formulas = {"kal%"}; }),
         {},
         5,
         {"kala.com", "kale.com"},
         "kalu.com"},
        {"formula_under_tlds",
         With([](Options& o) { o.formulas = {"k#"}; }),
         {"io", "dev"},
         20,
         {"k0.io", "k0.dev", "k1.io"},
         "k9.dev"},
        {"formula_with_its_own_tld",
         With([](Options& o) { o.formulas = {"kal&.io"}; }),
         {},
         21,
         {"kalb.io", "kalc.io"},
         "kalz.io"},
        {"formula_without_wildcard",
         With([](Options& o) { o.formulas = {"kalvora"}; }),
         {},
         1,
         {"kalvora.com"},
         "kalvora.com"},
        {"pairs", With([](Options& o) { o.pairs = true; }), {}, 676, {"aa.com", "ab.com"}, "zz.com"},
        {"pairs_prefix_under_tlds",
         With([](Options& o) { o.pairPrefixes = {"kal"}; }),
         {"io"},
         676,
         {"kalaa.io", "kalab.io"},
         "kalzz.io"},
        {"pairs_suffix", With([](Options& o) { o.pairSuffixes = {"ö"}; }), {}, 676, {"aaö.com"}, "zzö.com"},
        {"names_then_builders",
         With([](Options& o) {
             o.names = {"x.org"};
             o.formulas = {"y*"};
         }),
         {},
         27,
         {"x.org", "ya.com"},
         "yz.com"},
    };
    for (const auto& c : cases) {
        const NameList list = BuildNames(c.options, c.tlds);
        EXPECT_TRUE(list.problems.empty()) << c.label;
        ASSERT_EQ(list.names.size(), c.count) << c.label;
        EXPECT_EQ(Names(list.names.begin(), list.names.begin() + static_cast<long>(c.first.size())), c.first)
            << c.label;
        EXPECT_EQ(list.names.back(), c.last) << c.label;
    }
}

TEST(CliNames, ProblemsNameWhatWasLeftOut) {
    const NameList list = BuildNames(With([](Options& o) {
                                         o.names = {"kalvora.io", "good"};
                                         o.formulas = {"a%b#"};
                                     }),
                                     {"com"});
    EXPECT_EQ(list.names, Names{"good.com"});
    ASSERT_EQ(list.problems.size(), 2u);
    EXPECT_NE(list.problems[0].find("kalvora.io"), std::string::npos) << list.problems[0];
    EXPECT_NE(list.problems[1].find("one wildcard at most"), std::string::npos) << list.problems[1];
}

// A pipe the test writes into while the source reads from it.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        CloseWriter();
    }
    void Write(std::string_view text) const {
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void CloseWriter() {
        if (fds[1] >= 0) {
            ::close(fds[1]);
            fds[1] = -1;
        }
    }
};

TEST(CliNames, StdinLinesAreHandedOutAsTheyArrive) {
    Pipe pipe;
    Names problems;
    LineSource source(pipe.fds[0],
                      [&](std::string_view line, Names& out) { ExpandName(line, {"com"}, out, problems); });
    Names taken;
    EXPECT_EQ(source.Take(taken, 10), NameSource::Status::Waiting);  // nothing written yet: no blocking
    pipe.Write("alpha\r\n  beta \n\n gam");
    EXPECT_EQ(source.Take(taken, 10), NameSource::Status::Ready);
    EXPECT_EQ(taken, (Names{"alpha.com", "beta.com"}));
    EXPECT_EQ(source.Take(taken, 10), NameSource::Status::Waiting);  // "gam" is not a whole line yet
    pipe.Write("ma\ndelta");
    pipe.CloseWriter();
    taken.clear();
    EXPECT_EQ(source.Take(taken, 1), NameSource::Status::Ready);  // at most as many as asked
    EXPECT_EQ(source.Take(taken, 10), NameSource::Status::Finished);
    EXPECT_EQ(taken, (Names{"gamma.com", "delta.com"}));  // the last line needs no line end
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace kalvora::cli
