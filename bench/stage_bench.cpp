// The stage: card layout and drawing per status, one composed paint of a
// full stage and the frames of long slides beside the plain copy no paint
// can beat, and the memory a status costs beyond the bounded card caches.
#include "core/stage/card_layout.h"
#include "core/stage/draw_ahead.h"
#include "core/stage/scroll.h"
#include "core/stage/stage_plan.h"
#include "player/card_font.h"
#include "stage/card_name_line.h"
#include "stage/card_renderer.h"
#include "stage/stage_painter.h"
#include "player/status_record.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Rendering needs a GUI application; the benchmarks share one, made on
// first use on the offscreen platform.
void EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "kalvex-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A status of 140 characters, Japanese with a few half-width words.
std::u16string JapaneseStatus(int variant) {
    std::u16string text =
        u"今日は朝から雨が降っていたけれど、午後になって晴れてきたので近所の公園まで散歩に出かけた"
        u"。"
        u"桜の花はもう散り始めていて、地面が薄い桃色に染まっている。ベンチに座って本を読んでいたら"
        u"、"
        u"子どもたちが走り回る声が聞こえてきて、なんだか懐かしい気持ちになった。";
    text += u" #" + std::u16string(1, static_cast<char16_t>(u'0' + variant % 10));
    text.resize(140, u'。');
    return text;
}

const CardFont& BenchFont() {
    EnsureGuiApplication();
    static const CardFont font(DefaultCardFontDescription());
    return font;
}

void CardLayoutBench(benchmark::State& state) {
    const std::u16string text = JapaneseStatus(0);
    for (auto _ : state) {
        CardLayout layout = LayoutCard(text);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(CardLayoutBench)->Name("card/layout");

void CardRenderBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = JapaneseStatus(0);
    const std::u16string name = u"山田 太郎";
    for (auto _ : state) {
        const CardLayout layout = LayoutCard(text);
        QImage card = RenderCard(text, layout, name, font, 1.0);
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(CardRenderBench)->Name("card/render")->Unit(benchmark::kMicrosecond);

// The same card with a third of its characters in links: the link colour's
// glyphs and the underlines.
void CardRenderLinksBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = JapaneseStatus(0);
    const std::u16string name = u"山田 太郎";
    const int32_t third = static_cast<int32_t>(text.size() / 3);
    const std::vector<TextLink> links = {
        {0, third / 2, LinkKind::kMention, u"https://a.example/@a"},
        {third, 2 * third, LinkKind::kAddress, u"https://a.example/x"}};
    for (auto _ : state) {
        const CardLayout layout = LayoutCard(text);
        QImage card = RenderCard(text, layout, name, font, 1.0, links);
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(CardRenderLinksBench)->Name("card/render-links")->Unit(benchmark::kMicrosecond);

// A status rich in emoji: faces, a ZWJ sequence, skin tones, flags and a
// keycap among Japanese and English words (each emoji drawn whole by Qt in
// the colour face, the rest from glyph masks).
std::u16string EmojiStatus() {
    return u"今日のライブ最高でした\U0001F389\U0001F389 みんなありがとう\U0001F64F\U0001F3FD "
           u"next stop \U0001F1EF\U0001F1F5 Tokyo \u2708\uFE0F then \U0001F1EB\U0001F1F7 "
           u"Paris \U0001F469\u200D\U0001F3A4\U0001F3B8\U0001F941 また会おうね\u2764\uFE0F "
           u"\U0001F600\U0001F602\U0001F60D\U0001F44D\U0001F3FB 1\uFE0F\u20E3位になれた\U0001F3C6";
}

void CardLayoutEmojiBench(benchmark::State& state) {
    const std::u16string text = EmojiStatus();
    for (auto _ : state) {
        CardLayout layout = LayoutCard(text);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(CardLayoutEmojiBench)->Name("card/layout-emoji");

void CardRenderEmojiBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = EmojiStatus();
    const std::u16string name = u"山田 太郎";
    for (auto _ : state) {
        const CardLayout layout = LayoutCard(text);
        QImage card = RenderCard(text, layout, name, font, 1.0);
        benchmark::DoNotOptimize(card);
    }
}
BENCHMARK(CardRenderEmojiBench)->Name("card/render-emoji")->Unit(benchmark::kMicrosecond);

// One card scaled to its preview, as the preview column needs it once.
void CardPreviewScaleBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = JapaneseStatus(0);
    const QImage card = RenderCard(text, LayoutCard(text), u"山田 太郎", font, 1.0);
    for (auto _ : state) {
        QImage preview = ScaleToPreview(card);
        benchmark::DoNotOptimize(preview);
    }
}
// The name line of a boosted, edited reply with its local time: made for
// every card the stage prepares.
void CardNameLineBench(benchmark::State& state) {
    CardContent content;
    content.boostedAuthor = u"Original Author";
    content.replyTo = u"someone@far.example";
    content.edited = true;
    content.createdAt = 1799056596;
    const QString author = QStringLiteral("Booster");
    for (auto _ : state) {
        benchmark::DoNotOptimize(CardNameLine(author, content, 1799060000));
    }
}
BENCHMARK(CardNameLineBench)->Name("card/name-line");

BENCHMARK(CardPreviewScaleBench)->Name("card/preview-scale")->Unit(benchmark::kMicrosecond);

// The same with Qt's area-averaging scale, which the previews used before.
void CardPreviewSmoothScaleBench(benchmark::State& state) {
    const CardFont& font = BenchFont();
    const std::u16string text = JapaneseStatus(0);
    const QImage card = RenderCard(text, LayoutCard(text), u"山田 太郎", font, 1.0);
    for (auto _ : state) {
        QImage preview = card.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(CardPreviewSmoothScaleBench)
    ->Name("card/preview-scale-qt-smooth")
    ->Unit(benchmark::kMicrosecond);

// An 1100 x 800 stage of 140-character statuses with 73 x 73 icons.
class BenchStage {
  public:
    static constexpr QSize kSize{1100, 800};

    explicit BenchStage(int count) {
        for (int i = 0; i < count; ++i) {
            auto status = std::make_unique<StatusRecord>();
            status->m_text = JapaneseStatus(i);
            status->m_layout = LayoutCard(status->m_text);
            status->m_authorName = u"山田 太郎";
            status->m_cardKey = static_cast<uint64_t>(i) + 1;
            m_statuses.push_back(std::move(status));
        }
        for (int i = 0; i < 8; ++i) {
            QImage icon(73, 73, QImage::Format_RGB32);
            icon.fill(QColor::fromHsv(i * 45, 200, 220));
            m_icons.push_back(icon);
        }
        m_painter.Configure(kSize.height(), 1.0);
    }

    // The entries of a paint with the first column at `top`, shifted by `offset`.
    const std::vector<StageEntry>& Entries(int top, int offset) {
        PlanStage(top, offset, m_statuses.size(), kSize.height(), m_plan);
        m_entries.clear();
        for (const CardPlacement& placement : m_plan) {
            m_entries.push_back(Entry(placement));
        }
        return m_entries;
    }

    // Draws ahead as the view does after a press: the records PlanDrawAhead
    // names for the first column at `top`, shifted by `offset`.
    void DrawAhead(int top, int offset) {
        const DrawAheadPlan plan = PlanDrawAhead(top, offset, m_statuses.size(), kSize.height());
        const RecordRange records = plan.Records();
        m_entries.clear();
        for (int32_t index = records.first; index <= records.last; ++index) {
            m_entries.push_back(Entry({index, 0, plan.previews.Contains(index)}));
        }
        m_painter.DrawAhead(m_entries);
    }

    size_t Count() const { return m_statuses.size(); }
    StagePainter& Painter() { return m_painter; }
    const std::vector<CardPlacement>& Plan() const { return m_plan; }

  private:
    StageEntry Entry(const CardPlacement& placement) const {
        const StatusRecord& status = *m_statuses[static_cast<size_t>(placement.index)];
        return {placement, &status, status.m_authorName,
                m_icons[static_cast<size_t>(placement.index) % m_icons.size()], m_font.get()};
    }

    const CardFontHandle m_font = std::make_shared<const CardFont>(BenchFont().Font());
    std::deque<std::unique_ptr<StatusRecord>> m_statuses;
    std::vector<QImage> m_icons;
    StagePainter m_painter;
    std::vector<CardPlacement> m_plan;
    std::vector<StageEntry> m_entries;
};

// Copies a stage-sized image to the target: the floor of a full paint.
void CopyToTarget(const QImage& stage, QImage& target) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), stage);
}

// One frame as the view shows it: what changed on the stage showing
// `entries` painted into the target (the window's backing store).
void ShowFrame(StagePainter& stage, const std::vector<StageEntry>& entries, QImage& target) {
    const QRegion changed = stage.Show(BenchStage::kSize, entries);
    if (changed.isEmpty()) {
        return;
    }
    QPainter painter(&target);
    painter.setClipRegion(changed);
    stage.Paint(painter, changed);
}

// One frame with a warm cache: the stage moved by a pixel since the last
// frame, so the first column is composed again and copied.
void StagePaintBench(benchmark::State& state) {
    BenchStage stage(40);
    QImage target(BenchStage::kSize, QImage::Format_RGB32);
    int offset = 0;
    ShowFrame(stage.Painter(), stage.Entries(0, 1), target);
    ShowFrame(stage.Painter(), stage.Entries(0, 0), target);
    for (auto _ : state) {
        offset ^= 1;
        ShowFrame(stage.Painter(), stage.Entries(0, offset), target);
    }
    int full = 0;
    for (const CardPlacement& placement : stage.Plan()) {
        full += placement.preview ? 0 : 1;
    }
    state.counters["full"] = full;
    state.counters["preview"] = static_cast<double>(stage.Plan().size()) - full;
}
BENCHMARK(StagePaintBench)->Name("stage/paint")->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor: one plain copy of a whole stage to the target.
void StageCopyLimitBench(benchmark::State& state) {
    BenchStage stage(40);
    QImage target(BenchStage::kSize, QImage::Format_RGB32);
    QImage shown(BenchStage::kSize, QImage::Format_RGB32);
    ShowFrame(stage.Painter(), stage.Entries(0, 0), shown);
    for (auto _ : state) {
        CopyToTarget(shown, target);
    }
}
BENCHMARK(StageCopyLimitBench)->Name("stage/copy-limit")->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Slides of 50 presses each, one way, played frame by frame as the view
// plays them: the presses step the scroll state and draw ahead, then every
// frame eases the offset one step, composes the stage and copies it. A new
// slide starts from the rest the last one reached.
class SlidingStage {
  public:
    static constexpr int kPresses = 50;

    SlidingStage(int count, bool towardOlder)
        : m_stage(count),
          m_towardOlder(towardOlder),
          m_target(BenchStage::kSize, QImage::Format_RGB32) {
        Rest(towardOlder ? count - 20 : 0);
    }

    // One frame, after the presses of a new slide when the last one ended.
    void Frame() {
        if (m_state.scrollOffset == 0) {
            Press();
        }
        m_state.scrollOffset = NextScrollOffset(m_state.scrollOffset);
        ShowFrame(m_stage.Painter(), m_stage.Entries(m_state.topIndex, m_state.scrollOffset),
                  m_target);
        ++m_frames;
        if (m_state.scrollOffset == 0) {
            ++m_slides;
            m_rendered = m_stage.Painter().CardsRendered() - m_renderedAtStart;
            m_scaled = m_stage.Painter().PreviewsScaled() - m_scaledAtStart;
            m_framesDone = m_frames;
        }
    }

    void Report(benchmark::State& state) const {
        const double slides = std::max(m_slides, 1);
        state.counters["slides"] = m_slides;
        state.counters["frames_per_slide"] = m_framesDone / slides;
        state.counters["cards_rendered_per_slide"] = static_cast<double>(m_rendered) / slides;
        state.counters["previews_scaled_per_slide"] = static_cast<double>(m_scaled) / slides;
    }

  private:
    // A stage at rest at `top`, its cards drawn as a paint and the draw-ahead
    // of a resting stage leave them; counting starts here.
    void Rest(int top) {
        m_state = {top, 0};
        ShowFrame(m_stage.Painter(), m_stage.Entries(top, 0), m_target);
        m_stage.DrawAhead(top, 0);
        m_renderedAtStart = m_stage.Painter().CardsRendered() - m_rendered;
        m_scaledAtStart = m_stage.Painter().PreviewsScaled() - m_scaled;
    }

    void Press() {
        const int32_t room = m_towardOlder
                                 ? m_state.topIndex
                                 : static_cast<int32_t>(m_stage.Count()) - m_state.topIndex - 20;
        if (room < kPresses) {
            // The end of the list: start again from the other end (a cold
            // stage, counted with the slide that follows).
            m_state.topIndex = m_towardOlder ? static_cast<int32_t>(m_stage.Count()) - 20 : 0;
        }
        for (int i = 0; i < kPresses; ++i) {
            m_state = m_towardOlder ? StepTowardOlder(m_state)
                                    : StepTowardNewer(m_state, m_stage.Count());
            m_stage.DrawAhead(m_state.topIndex, m_state.scrollOffset);
        }
    }

    BenchStage m_stage;
    bool m_towardOlder;
    QImage m_target;
    ScrollState m_state;
    int m_slides = 0;
    int64_t m_frames = 0;
    int64_t m_framesDone = 0;
    uint64_t m_renderedAtStart = 0;
    uint64_t m_scaledAtStart = 0;
    uint64_t m_rendered = 0;
    uint64_t m_scaled = 0;
};

// One frame of slides one way. Toward older cards (the up arrow) the offset
// eases by at most 30 px a frame, so a slide of 50 presses shows every card
// on the way and takes 170 frames; toward newer cards (the down arrow) by 75
// px at most, and the first column stays below the view until the offset
// is smaller than its height.
void StageSlideBench(benchmark::State& state, bool towardOlder) {
    SlidingStage stage(2555, towardOlder);
    for (auto _ : state) {
        stage.Frame();
    }
    stage.Report(state);
}
BENCHMARK_CAPTURE(StageSlideBench, up, true)
    ->Name("stage/slide-up")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(StageSlideBench, down, false)
    ->Name("stage/slide-down")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Heap bytes held per status after 2555 records of 140 characters were
// added and the whole list was scrolled through, not counting the bounded
// caches (reported on their own).
void StageMemoryBench(benchmark::State& state) {
    constexpr int kCount = 2555;
    BenchFont();
    for (auto _ : state) {
        QImage target(BenchStage::kSize, QImage::Format_RGB32);
        const size_t before = mallinfo2().uordblks;
        {
            BenchStage stage(kCount);
            for (int top = 0; top < kCount; ++top) {
                ShowFrame(stage.Painter(), stage.Entries(top, 0), target);
            }
            const size_t held = mallinfo2().uordblks - before;
            const size_t cached = stage.Painter().CachedBytes();
            state.counters["bytes_per_status"] = static_cast<double>(held - cached) / kCount;
            state.counters["cache_bytes"] = static_cast<double>(cached);
        }
    }
}
BENCHMARK(StageMemoryBench)->Name("stage/memory")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
