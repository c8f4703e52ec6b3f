// SPDX-License-Identifier: MIT
// A program outside the tree, built by the install test against the installed header and
// library alone: it finds the gliders of a 5 x 5 box and prints each one's apgcode and move,
// then a line with their number. Given a file name, it also writes its state after the first
// ten objects there (the tool's --dump writes the same bytes); given a second, it loads that
// state (one the tool wrote) and runs it to its end first, printing its objects too.
#include <quorvex/quorvex.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

class Printer : public quorvex::SearchObserver {
  public:
    void object_found(const quorvex::Search&, const quorvex::FoundObject& o) override {
        std::printf("%s %s (%d,%d)/%d\n", o.apgcode.c_str(), o.kind_name.c_str(), o.dx, o.dy,
                    o.period);
    }
};

} // namespace

int main(int argc, char** argv) {
    quorvex::SearchSpec spec;
    spec.rows = spec.cols = 5;
    spec.period = 4;
    spec.dx = spec.dy = 1;
    std::vector<quorvex::Error> errors;
    quorvex::SearchPtr search = quorvex::make_search(spec, errors);
    if (!search) {
        std::fprintf(stderr, "%s\n", errors.at(0).message.c_str());
        return 1;
    }
    Printer printer;
    quorvex::Budget half;
    half.objects = 10;
    quorvex::run(*search, half, &printer);
    // The rest from a saved state, as a program that stopped would go on.
    std::stringstream state;
    if (!quorvex::save(*search, state, errors)) return 1;
    if (argc > 1) {
        std::ofstream out(argv[1]);
        out << state.str();
        if (!out) return 1;
    }
    if (argc > 2) {
        std::ifstream in(argv[2]);
        quorvex::SearchPtr theirs = quorvex::load(in, errors);
        if (!theirs) {
            std::fprintf(stderr, "%s\n", errors.at(0).message.c_str());
            return 1;
        }
        if (quorvex::run(*theirs, quorvex::Budget{}, &printer).end != quorvex::RunEnd::FINISHED)
            return 1;
    }
    quorvex::SearchPtr again = quorvex::load(state, errors);
    if (!again) return 1;
    const quorvex::RunResult r = quorvex::run(*again, quorvex::Budget{}, &printer);
    if (r.end != quorvex::RunEnd::FINISHED) return 1;
    std::printf("%lld objects\n", static_cast<long long>(quorvex::objects_found(*again)));
    return 0;
}
