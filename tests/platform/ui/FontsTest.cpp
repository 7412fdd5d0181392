// Names in any script the library may hold are drawn with real glyphs, not boxes: the
// desktop has fonts that cover them.
#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

TEST(Fonts, japaneseChineseAndKoreanNamesAreDrawnWithGlyphs)
{
    const QString names[] = {
        QStringLiteral("日本語.txt"),         // kanji
        QStringLiteral("ひらがなカタカナ.pdf"), // kana
        QStringLiteral("简体中文文件.doc"),   // simplified Chinese
        QStringLiteral("한국어.txt"),         // Hangul
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTextLayout layout(name, QFont());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                ++glyphs;
                // Glyph 0 is the font's "missing" box.
                EXPECT_NE(glyph, 0u) << "in " << run.rawFont().familyName().toStdString();
            }
        }
        EXPECT_EQ(glyphs, name.size());
    }
}

} // namespace
