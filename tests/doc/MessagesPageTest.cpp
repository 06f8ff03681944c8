// Every Russian text the program's sources hold is either explained on the
// manual's troubleshooting page ("10-troubleshooting.md") or named below as
// a text that is no message (a caption, a title, a column, a field of the
// heading). A text someone adds to the program is therefore a message until
// said otherwise, and this test fails until the page explains it.
//
// Why the sources and not a table of messages: the texts are built in many
// places (the core's operations through the operator interface, the windows,
// the file errors' table, the driver's reports), some from pieces around a
// number or a file name. Reading every string literal under src/ catches all
// of them wherever they live, without moving a text away from the code that
// decides to show it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The string literals of a C++ source, comments left out, escapes decoded,
// literals that follow one another with only blanks between them joined as
// the compiler joins them.
std::vector<std::string> StringLiterals(const std::string& src) {
    std::vector<std::string> found;
    bool joinNext = false;
    std::size_t i = 0;
    const std::size_t n = src.size();
    while (i < n) {
        const char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
            continue;
        }
        if (c == '\'') {  // a character literal, or a digit separator
            const bool separator = i > 0 && std::isalnum(static_cast<unsigned char>(src[i - 1])) && i + 1 < n &&
                                   std::isalnum(static_cast<unsigned char>(src[i + 1]));
            if (separator) {
                ++i;
                continue;
            }
            ++i;
            while (i < n && src[i] != '\'') i += src[i] == '\\' ? 2 : 1;
            ++i;
            joinNext = false;
            continue;
        }
        if (c == '"') {
            std::string text;
            if (i > 0 && src[i - 1] == 'R') {  // a raw literal R"delim(...)delim"
                const std::size_t open = src.find('(', i);
                const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = src.find(close, open);
                text = src.substr(open + 1, end - open - 1);
                i = end + close.size();
            } else {
                ++i;
                while (i < n && src[i] != '"') {
                    if (src[i] != '\\') {
                        text += src[i++];
                        continue;
                    }
                    const char e = src[i + 1];
                    i += 2;
                    switch (e) {
                        case 'n': text += '\n'; break;
                        case 't': text += '\t'; break;
                        case 'u': {
                            AppendUtf8(text, static_cast<unsigned>(std::stoul(src.substr(i, 4), nullptr, 16)));
                            i += 4;
                            break;
                        }
                        default: text += e; break;
                    }
                }
                ++i;
            }
            if (joinNext && !found.empty()) found.back() += text;
            else found.push_back(text);
            joinNext = true;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) joinNext = false;
        ++i;
    }
    return found;
}

bool HasCyrillic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        if (a == 0xD0 || a == 0xD1) return true;  // U+0400..U+047F in UTF-8
    }
    return false;
}

// Blanks and line breaks count as one blank, as Markdown reads them.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A literal with Qt's or printf's placeholders ("%1", "%s") is its pieces
// between them; each piece, without the blanks and separators at its ends,
// is what the page must hold.
std::vector<std::string> Pieces(const std::string& literal) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '%' && i + 1 < literal.size() &&
            (std::isdigit(static_cast<unsigned char>(literal[i + 1])) || literal[i + 1] == 's')) {
            pieces.push_back(piece);
            piece.clear();
            ++i;
            continue;
        }
        piece += literal[i];
    }
    pieces.push_back(piece);
    std::vector<std::string> kept;
    for (std::string& p : pieces) {
        p = Squeezed(p);
        const auto edge = [](char c) { return c == ' ' || c == ':' || c == ',' || c == ';' || c == '(' || c == ')'; };
        while (!p.empty() && (edge(p.front()) || p.front() == '.')) p.erase(p.begin());
        while (!p.empty() && edge(p.back())) p.pop_back();
        if (HasCyrillic(p)) kept.push_back(p);
    }
    return kept;
}

struct Found {
    std::string text;
    std::string where;  // the source file, for the failure message
};

std::vector<Found> RussianTextsOfSources() {
    std::vector<Found> texts;
    const fs::path root = fs::path(ORVIK_SOURCE_DIR) / "src";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        for (const std::string& literal : StringLiterals(ReadText(file)))
            for (const std::string& piece : Pieces(literal))
                texts.push_back({piece, fs::relative(file, root).generic_string()});
    return texts;
}

// Russian texts of the program that are no message in a status line or a
// box: captions and hints of buttons, titles of windows, columns, accessible
// names, file dialogs' filters, the heading's fields and the help window's
// own page. Each must still be in the sources.
const std::set<std::string>& NotMessages() {
    static const std::set<std::string> texts{
        // The main window.
        "ОРВИК-01",
        "открыть файл",
        "считать архив",
        "считать",
        "журнал считываний",
        "ход считывания",
        "считать архивы ЛВТК",
        "характеристика винта",
        "номер заменяемого винта",
        // The stop of a running operation, and the gauge's time left and bytes.
        "прервать",
        "прервать считывание или запись (Esc",
        "осталось",
        "принято",
        "файлы данных \"ОРВИК-01\" (*.orv",
        "архивы \"ОРВИК-01\" (*.dat",
        "файл-таблица для ЛВТК (*.tbl",
        "ЛВТК",
        // The message boxes' own titles and buttons.
        "Ошибка",
        "Подтверждение",
        "Да",
        "Нет",
        "Нет для всех",
        "Отмена",
        "Папка для сохраняемых записей",
        // The summary, text and chart windows.
        "Краткие сведения о считанном архиве",
        "сохранить файл",
        "заголовок",
        "таблица",
        "график",
        "печать",
        "закрыть",
        "сохранить как текст",
        "сохранить в PDF",
        "итоги",
        "по часам",
        "по суткам",
        "масштаб 1:1",
        "Краткие сведения",
        "Табличное представление",
        "Графическое представление",
        "Копировать",
        "Выделить всё",
        "файлы PDF (*.pdf",
        "текстовые файлы (*.txt",
        "итоги показанного участка",
        "строка состояния",
        "Запись",
        // The chart's accessible description and its line of figures.
        "время с",
        "по",
        "расход от",
        "до",
        "Клавиши: «+» и «-» — масштаб по времени, стрелки влево и вправо — от точки к точке (значение в строке "
        "состояния), они же с Shift или Ctrl — сдвиг, Home или Backspace — масштаб 1:1.",
        "Расход",
        "объём",
        "средний",
        "мин",
        "макс",
        "вне диапазона",
        "ошибочных",
        "нет верных значений",
        "нет записей",
        "сут",
        "ч",
        "с",
        // The columns of the figures' table and of their CSV, and the units of a recording.
        "Итоги",
        "Время",
        "Верных",
        "Объём",
        "Средний",
        "Мин",
        "Макс",
        "Вне диап.",
        "Ошиб.",
        "начало",
        "конец",
        "верных",
        "единица объёма",
        "время мин",
        "время макс",
        "л/с",
        "л/c",
        "м3/c",
        "м3/ч",
        "м3/сут",
        "время",
        "значение",
        "единица",
        "состояние",
        "верное",
        "выше Qmax",
        "ниже -Qmax",
        "ошибочное",
        // The Excel workbook: its button, file filter, sheets, tables and
        // the states of its values.
        "сохранить в Excel",
        "книги Excel (*.xlsx",
        "книга Excel",
        "Заголовок",
        "Значения",
        "График",
        "Данные графика",
        "По часам",
        "По суткам",
        "За всю запись",
        // The history window's columns and controls.
        "Журнал считываний",
        "Дата и время",
        "Прибор",
        "Порт",
        "Размер, байт",
        "Записей",
        "Объекты, № скважин",
        "Состояние",
        "открыть",
        "удалить",
        "фильтр",
        "записей",
        "показано",
        "повреждено",
        // The heading of a recording, its table and the summary's columns.
        "хол. вода",
        "гор. вода",
        "сточ. воды",
        "мазут",
        "бензин",
        "диз. топливо",
        "раст. масло",
        "нефть",
        "спец. среда",
        "мм",
        "код",
        "л",
        "м3",
        "трубопровод №",
        "скважина №",
        "КНС №",
        "№ скважины",
        "объект",
        "Начало регистрации (день/месяц/год/час:минута",
        "Начало регистрации (день/месяц/час:минута",
        "Длительность регистрации, ч:м:с",
        "Период регистрации",
        "Максимальный расход",
        "Тип жидкости",
        "Диаметр трубопровода",
        "Объем",
        "№ файла",
        "Объект",
        "Начало",
        "Длительность",
        "Период",
        "Жидкость",
        "Dy, мм",
        "Объем сумм.",
        "Дата и время измерения, Измеренное значение",
        "месяц/день/час-мин:сек",
        // The settings window, its port list and the ports' descriptions.
        "настройки",
        "Настройки",
        "Порт прибора",
        "искать автоматически",
        "порт из списка",
        "только этот порт",
        "обновить",
        "последовательные порты этого компьютера",
        "записывать считанные архивы в журнал",
        "папка",
        "выбрать...",
        "по умолчанию",
        "Описание",
        "Папка журнала считываний",
        "ссылка на",
        "последовательный порт",
        "канал",
        // The help window.
        "Руководство оператора",
        "содержание",
        "назад",
        "вперёд",
        "о программе",
        "назад (Alt+Влево",
        "вперёд (Alt+Вправо",
        "текст руководства",
        "# О программе **ОРВИК-01**, версия",
        "считывание и просмотр архива переносного расходомера «ОРВИК-01» и "
        "обслуживание блока ЛВТК. Работает на Qt",
        "собрана с Qt",
        // The page about the program: the licences (on Windows, on Linux).
        "## Лицензии - ОРВИК-01 (программы orvik, orvik-export и orvik-linkcheck), © 2026–2027 разработчики orvik: "
        "GNU GPL версии 3 или более поздней. - Qt 6 (модули Core, Gui, Widgets, PrintSupport), © The Qt "
        "Company Ltd. и другие: GNU LGPL версии 3; входящий в Qt чужой код — под своими свободными лицензиями "
        "(https://doc.qt.io/qt-6/licenses-used-in-qt.html). Исходные тексты Qt: https://download.qt.io/ - "
        "libxlsxwriter (книги Excel), © 2014–2021 John McNamara: лицензия FreeBSD (BSD из двух пунктов). В неё "
        "входят: - tmpfileplus (временные файлы книги), © 2012–2016 David Ireland, DI Management Services Pty "
        "Ltd: Mozilla Public License 2.0; - queue.h и tree.h из FreeBSD, © 1991, 1993 The Regents of the "
        "University of California, © 2002 Niels Provos: лицензия BSD",
        "- minizip (упаковка книги в ZIP), © 1998–2010 Gilles Vollant, © 2009–2010 Mathias Svensson: лицензия "
        "zlib; - MD5 Александра Песляка (Alexander Peslyak), 2001: общественное достояние. - zlib (сжатие), © "
        "1995–2022 Jean-loup Gailly и Mark Adler: лицензия zlib. - Среда выполнения MinGW-w64: библиотеки GCC "
        "(libstdc++, libgcc), © Free Software Foundation: GNU GPL версии 3 с исключением GCC Runtime Library "
        "Exception; winpthreads: лицензии MIT и BSD; остальное — ZPL 2.1 и общественное достояние. Тексты "
        "лицензий лежат в папке licenses рядом с программой.",
        "- minizip (упаковка книги в ZIP; в Debian — пакет libminizip1), © 1998–2010 Gilles Vollant, © "
        "2009–2010 Mathias Svensson: лицензия zlib. - zlib (сжатие), © 1995–2022 Jean-loup Gailly и Mark "
        "Adler: лицензия zlib. - OpenSSL (libcrypto: MD5 для рисунков книги), © The OpenSSL Project Authors: "
        "Apache License 2.0. Сведения об авторах и лицензиях: /usr/share/doc/orvik/copyright; тексты лицензий "
        "GPL, LGPL, MPL и Apache — в /usr/share/common-licenses.",
        "# Руководство не найдено Нет файла руководства",
    };
    return texts;
}

std::string Page() { return Squeezed(ReadText(fs::path(ORVIK_SOURCE_DIR) / "doc" / "10-troubleshooting.md")); }

TEST(MessagesPageTest, EveryRussianTextOfTheProgramIsOnTheTroubleshootingPageOrNamedAsNoMessage) {
    const std::string page = Page();
    ASSERT_FALSE(page.empty()) << "no troubleshooting page";
    const std::vector<Found> texts = RussianTextsOfSources();
    // The scanner itself: the sources hold texts of both kinds.
    ASSERT_GT(texts.size(), 100u);
    std::set<std::string> missing;
    std::size_t messages = 0;
    for (const Found& t : texts) {
        if (NotMessages().count(t.text) != 0) continue;
        ++messages;
        if (page.find(t.text) == std::string::npos) missing.insert(t.where + ": «" + t.text + "»");
    }
    EXPECT_GT(messages, 50u);
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "texts the program shows and the troubleshooting page does not explain:" << list;
}

TEST(MessagesPageTest, EveryTextNamedAsNoMessageIsStillInTheSources) {
    std::set<std::string> inSources;
    for (const Found& t : RussianTextsOfSources()) inSources.insert(t.text);
    for (const std::string& text : NotMessages()) EXPECT_EQ(inSources.count(text), 1u) << "«" << text << "»";
}

TEST(ManualVersionTest, TheFirstPageNamesTheVersionItDescribes) {
    const std::string first = Squeezed(ReadText(fs::path(ORVIK_SOURCE_DIR) / "doc" / "README.md"));
    EXPECT_NE(first.find(std::string("версии ") + ORVIK_TEST_VERSION + " ("), std::string::npos)
        << "doc/README.md does not name version " << ORVIK_TEST_VERSION;
}

TEST(MessagesPageTest, ScannerReadsLiteralsAsTheCompilerDoes) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> literals;
    };
    const std::vector<Case> cases{
        {"comments are left out", "// \"в комментарии\"\nf(\"текст\"); /* \"и здесь\" */", {"текст"}},
        {"adjacent literals are one", "f(\"первая \"\n  \"вторая\");", {"первая вторая"}},
        {"escapes are decoded", R"(f("файл - \"чужой\"\n", "\u043E\u0431");)", {"файл - \"чужой\"\n", "об"}},
        {"a character literal ends nothing", "f('\"'); g(\"текст\");", {"текст"}},
        {"a digit separator is no character literal", "int n = 1'000; f(\"текст\");", {"текст"}},
        {"literals apart stay apart", "f(\"один\") + g(\"два\");", {"один", "два"}},
        {"raw literals", "f(R\"x(сырой \"текст\")x\");", {"сырой \"текст\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(StringLiterals(c.source), c.literals) << c.name;

    EXPECT_EQ(Pieces("В этой папке: %1 (%2)"), (std::vector<std::string>{"В этой папке"}));
    EXPECT_EQ(Pieces("%s: трасса %s не записывается (%s); связь работает без неё\n"),
              (std::vector<std::string>{"трасса", "не записывается", "связь работает без неё"}));
    EXPECT_EQ(Pieces("abc %1"), std::vector<std::string>{});
}

}  // namespace
