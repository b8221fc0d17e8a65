// Writes a text file of about the given size whose words follow a Zipf-like law over a fixed
// vocabulary: mixed case, digits, Windows-1252 accented letters, punctuation and all three line
// breaks. As in natural text, frequent words are short and rare ones long (2 to about 14 bytes).
// Deterministic.
//   make_words OUTPUT [MEGABYTES=100] [VOCABULARY=200000]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [MEGABYTES] [VOCABULARY]\n", argv[0]);
        return 2;
    }
    const std::size_t bytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100) * 1000 * 1000;
    const std::size_t vocabularySize = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200000;
    std::mt19937_64 random(20091);

    static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    std::vector<std::string> vocabulary;
    vocabulary.reserve(vocabularySize);
    std::uniform_int_distribution<int> spread(0, 4);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::size_t i = 0; i < vocabularySize; ++i) {
        std::string word;
        const int n =
            std::max(2, static_cast<int>(std::log10(static_cast<double>(i + 2)) * 1.6) + spread(random));
        for (int k = 0; k < n; ++k) {
            const int roll = percent(random);
            if (roll < 2) {
                word.push_back(static_cast<char>('0' + roll * 5 + letter(random) % 5));
            } else if (roll < 4) {
                word.push_back(static_cast<char>(0xE0 + letter(random) % 28));  // a-grave .. y-acute
            } else {
                word.push_back(kLetters[std::min(letter(random), letter(random))]);
            }
        }
        vocabulary.push_back(std::move(word));
    }

    // Zipf with exponent 1: cumulative weights 1/rank.
    std::vector<double> cumulative(vocabularySize);
    double total = 0;
    for (std::size_t r = 0; r < vocabularySize; ++r) {
        total += 1.0 / static_cast<double>(r + 1);
        cumulative[r] = total;
    }
    std::uniform_real_distribution<double> pick(0, total);

    static const char* const kSeparators[] = {" ",  " ", " ",  " ",  " ", ", ",
                                              ". ", "-", " (", ") ", "'", "\t"};
    static const char* const kBreaks[] = {"\n", "\r\n", "\r"};
    std::string text;
    text.reserve(bytes + 64);
    int onLine = 0;
    while (text.size() < bytes) {
        const std::size_t rank = static_cast<std::size_t>(
            std::lower_bound(cumulative.begin(), cumulative.end(), pick(random)) - cumulative.begin());
        std::string word = vocabulary[std::min(rank, vocabularySize - 1)];
        const int casing = percent(random);
        if (casing < 10) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        } else if (casing < 12) {
            for (char& c : word) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        text += word;
        if (++onLine >= 12) {
            text += kBreaks[percent(random) % 3];
            onLine = 0;
        } else {
            text += kSeparators[percent(random) % 12];
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out ? 0 : 1;
}
