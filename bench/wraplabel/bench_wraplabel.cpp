// Lays out a message at the width of the program's message box, once made of words in which the font
// joins characters ("fi", "fl", "ffi" and accents added to letters: a line breaking at a blank after such
// words needs more than one try to end there) and once of words of the same lengths in which it joins
// none. Each at 100, 1,000 and 10,000 sentences. The joined text's time against the plain one's stays
// near the same ratio at every size, and each text's time grows with its size and no faster. Each figure
// is the best of several alternating rounds, each on a new label: the machine is shared.
#include "Common/ui/WrapLabel.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr int kBoxWidth = 207;

double LayOut(const QString& Text)
{
    TWrapLabel label;
    label.setText(Text);
    QElapsedTimer timer;
    timer.start();
    const int height = label.TextHeight(kBoxWidth);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (height <= 0)
        std::fprintf(stderr, "no height\n");
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString joined = QStringLiteral("The office file of fifty fluffy figures is fine, cafe\u0301 affine. ");
    const QString plain = QStringLiteral("The ottoce tole ot totty tlutty togures is tone, cafee attone. ");
    double joinedSmall = 0, plainSmall = 0;
    for (const int sentences : { 100, 1000, 10000 }) {
        const QString j = joined.repeated(sentences), p = plain.repeated(sentences);
        double bestJoined = 1e300, bestPlain = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            bestJoined = std::min(bestJoined, LayOut(j));
            bestPlain = std::min(bestPlain, LayOut(p));
        }
        if (sentences == 100) {
            joinedSmall = bestJoined;
            plainSmall = bestPlain;
        }
        std::printf("wrapping label %d sentences: joined %.2f ms, plain %.2f ms, joined/plain ratio %.2f\n",
            sentences, bestJoined, bestPlain, bestJoined / bestPlain);
        if (sentences != 100)
            std::printf("wrapping label growth %dx: joined ratio %.1f, plain ratio %.1f\n", sentences / 100,
                bestJoined / joinedSmall, bestPlain / plainSmall);
    }
    return 0;
}
