// Packing, describing and unpacking projects for the front end.
#include "host/project_tool.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <iterator>
#include <regex>

#include "interp/dictionary.h"
#include "host/engine.h"
#include "host/exe_stream.h"
#include "host/file_open.h"
#include "interp/name_codes.h"
#include "objects/object_text.h"
#include "platform/thread.h"
#include "interp/procedures.h"
#include "values/reader.h"
#include "graphics/image/picture_files.h"
#include "graphics/image/png.h"
#include "values/language.h"
#include "host/project_file.h"

namespace qm {

namespace {

// Wrapper that sends the whole-file reads of the pack and unpack code through readWholeFile; false
// when the file cannot be read, and then `out` must not be relied on.
bool readAll(const std::string& path, std::vector<std::uint8_t>& out) { return readWholeFile(path, out); }

// Truncates any existing file before writing. Failing to open and failing to write give the same
// message naming the path. An empty `bytes` leaves an empty file and returns true.
bool writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Returns the extension with its dot, lowered byte by byte as ASCII, so "Cat.PNG" gives ".png"; a
// path without an extension gives "", which matches none of the extensions compared against below.
std::string lowerExt(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The project text of a folder: its one .lgo (or .txt, .imt) file.
bool sourceTextPath(const std::string& source, std::string& path, std::string& error) {
    // The error code swallows failures, so a missing path is not a directory either: it is taken
    // as the text file itself, and readAll in packProject reports it.
    std::error_code ec;
    if (!std::filesystem::is_directory(source, ec)) {
        path = source;
        return true;
    }
    // The extensions are tried in this order, .lgo, then .imt, then .txt. Within one extension the
    // first match that directory_iterator yields wins, and that order is unspecified.
    for (const char* ext : {".lgo", ".imt", ".txt"})
        for (const auto& e : std::filesystem::directory_iterator(source, ec))
            if (e.is_regular_file() && lowerExt(e.path().string()) == ext) {
                path = e.path().string();
                return true;
            }
    error = source + " holds no project text (.lgo, .imt or .txt)";
    return false;
}

// The names the project calls that neither this engine nor the project defines: the words of
// each instruction and procedure line outside lists that are not quoted, variables or numbers
// (what lists hold may be data, so it is not judged).
std::vector<std::string> namesThisEngineLacks(const ProjectContents& c) {
    std::vector<std::string> out;
    // A throwaway engine is started on a large stack, so the name codes and the parser follow the
    // project's language. It falls back to English, and if neither starts the result stays empty.
    platform::runOnLargeStack([&] {
        Engine engine;
        std::string error;
        if (!engine.start(c.language.empty() ? "english" : c.language, error) && !engine.start("english", error)) return;
        std::set<std::string> defined, lacking;
        std::vector<std::string> lines;
        // If splitLoadedText throws partway, the lines gathered so far are still checked below.
        try {
            for (const LoadedInstruction& in : splitLoadedText(c.text)) {
                if (!in.definition) {
                    lines.push_back(in.text);
                    continue;
                }
                std::string body = in.text;
                for (char& ch : body)
                    if (static_cast<unsigned char>(ch) == 0xB6) ch = '\n';
                // For a definition, only its first line is the head. Dropping the head's first
                // word leaves the name first, so "to square :size" defines "square", folded the
                // way lookups fold it.
                size_t nl = body.find('\n');
                // "to NAME :inputs": the name is the project's.
                const std::string head = trimmed(body.substr(0, nl));
                defined.insert(foldName(firstWordOf(trimmed(head.substr(firstWordOf(head).size())))));
                while (nl != std::string::npos) {
                    const size_t next = body.find('\n', nl + 1);
                    lines.push_back(body.substr(nl + 1, next == std::string::npos ? std::string::npos : next - nl - 1));
                    nl = next;
                }
            }
        } catch (eLogoException&) {
        }
        for (const std::string& line : lines) {
            if (trimmed(line).empty() || trimmed(line)[0] == ';' || isEndWord(trimmed(line))) continue;
            Ref<tLogoList> words;
            try {
                // Each line is parsed on its own. A line that does not parse alone, such as part
                // of a list that spans lines, is skipped rather than judged.
                words = parse(line);
            } catch (eLogoException&) {
                continue;
            }
            // Only the top-level cells are walked. A list element is not a word, so the IsWord
            // test passes over it and its contents are never looked into.
            for (tLogoList* cell = words.get(); cell && !cell->IsEmpty(); cell = cell->rest) {
                tlogoobject* w = cell->element;
                if (!w->IsWord() || w->IsNumber()) continue;
                std::string t = w->GetText();
                if (t.empty() || t[0] == '"' || t[0] == ':' || t[0] == '#' || std::string("()+-*/=<>").find(t[0]) != std::string::npos)
                    continue;
                // Anything up to the last apostrophe is dropped, so a name written with a class
                // before it, as in "obj'forward", is checked as "forward".
                const size_t q = t.rfind('\'');
                if (q != std::string::npos) t.erase(0, q + 1);
                if (t.empty() || defined.count(foldName(t))) continue;
                // A name with a code below dictionaryCodeLimit is one this engine knows; a code of
                // 0 means the name has no code at all.
                const int32_t code = nameCodes().codeOf(t);
                if (code && code < dictionaryCodeLimit()) continue;
                lacking.insert(t);
            }
        }
        // Because `lacking` is a set, the result has no duplicates and is sorted by code-page-1250
        // bytes before each name is converted to UTF-8.
        for (const std::string& t : lacking)
            if (!defined.count(foldName(t))) out.push_back(cp1250ToUtf8(t));
    });
    return out;
}

// The words pack looks for in a project text, in its language and in English, folded for
// comparison; read in one engine start.
struct PackWords {
    // The folded spellings of the words that begin and end a procedure and of the .loadimage
    // primitive, as this engine's language names them.
    std::vector<std::string> to, end, loadImage;
};

// The English forms are appended after the engine run, even when no engine started, so each list
// holds at least its English word. A duplicate does no harm to the searches.
PackWords packWordsOf(const std::string& language) {
    PackWords out;
    platform::runOnLargeStack([&] {
        Engine engine;
        std::string error;
        if (!engine.start(language.empty() ? "english" : language, error) && !engine.start("english", error)) return;
        const auto fill = [](std::vector<std::string>& words, const char* group, const char* key) {
            for (const std::string& w : synonyms(group, key)) words.push_back(foldName(w));
        };
        fill(out.to, "other", "to");
        fill(out.end, "other", "end");
        fill(out.loadImage, "dict", ".loadimage");
    });
    out.to.push_back(foldName("to"));
    out.end.push_back(foldName("end"));
    out.loadImage.push_back(foldName(".loadimage"));
    return out;
}

// The first line of a procedure that the reader would take as a line of the instruction above
// it (there is no empty line between them), as the line's number from 1; 0 when there is none.
// A text in line mode (";!" first) has no such line.
int procedureInsideInstruction(const std::string& cp1250Text, const PackWords& words) {
    // Only a ";!" at the very start of the first non-empty line marks line mode; a leading blank
    // defeats it.
    const size_t start = cp1250Text.find_first_not_of("\r\n");
    if (start != std::string::npos && cp1250Text.compare(start, 2, ";!") == 0) return 0;
    const std::vector<std::string>& to = words.to;
    const std::vector<std::string>& end = words.end;
    const auto is = [](const std::vector<std::string>& words, const std::string& w) {
        return std::find(words.begin(), words.end(), foldName(w)) != words.end();
    };
    // inProcedure runs from a "to" line to its end line. inInstruction runs from any other
    // non-blank line up to the next blank line. So "print 1" followed by "to sq" returns 2, while
    // a blank line between them returns 0.
    bool inProcedure = false, inInstruction = false;
    int lineNo = 0;
    size_t at = 0;
    // The loop uses <= so that a last line without a newline is still read; a trailing newline
    // only adds an empty line, which resets inInstruction.
    while (at <= cp1250Text.size()) {
        size_t next = cp1250Text.find('\n', at);
        if (next == std::string::npos) next = cp1250Text.size();
        std::string line = cp1250Text.substr(at, next - at);
        at = next + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trimmed(line);
        if (inProcedure) {
            // Inside a procedure only the end word matters, so a "to" line within a body is never
            // reported.
            if (is(end, t)) inProcedure = false;
            continue;
        }
        if (t.empty()) {
            inInstruction = false;
            continue;
        }
        std::string first = firstWordOf(t);
        const size_t q = first.rfind('\'');
        if (q != std::string::npos) first.erase(0, q + 1);
        if (is(to, first)) {
            if (inInstruction) return lineNo;
            inProcedure = true;
            continue;
        }
        inInstruction = true;
    }
    return 0;
}

// The quote is not a boundary, so `"cat.png` is read as one word, and the file name that follows a
// quote cannot contain a blank.
bool isWordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ')' || c == '[' || c == ']';
}

// Replaces each `.loadimage "FILE` of a project text (code page 1250; `.loadimage` in any of the
// language's spellings, with or without a class before it) by `.loadimage N`, FILE a picture
// beside the text, read into `images` as image N (a picture named twice is packed once). False with
// a message naming a picture that cannot be read.
bool packPictureReferences(std::string& text, const std::string& folder, const PackWords& words,
                           std::vector<ImageData>& images, std::string& error) {
    const std::vector<std::string>& spellings = words.loadImage;
    std::vector<std::string> packedPaths;  // images[i] came from packedPaths[i]
    std::string out;
    size_t i = 0;
    // Copies the text word by word and gap by gap into `out`. Each word is kept as written, and
    // only the quoted input after a matching spelling is replaced.
    while (i < text.size()) {
        if (isWordEnd(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isWordEnd(text[end])) ++end;
        std::string word = text.substr(i, end - i);
        out += word;
        i = end;
        const size_t q = word.rfind('\'');
        const std::string bare = q == std::string::npos ? word : word.substr(q + 1);
        if (std::find(spellings.begin(), spellings.end(), foldName(bare)) == spellings.end()) continue;
        // The input: blanks, then a quoted word naming a picture file.
        size_t j = i;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        // Only a literal quoted input is packed; an input such as `:pic` or a list is left
        // untouched.
        if (j >= text.size() || text[j] != '"') continue;
        size_t k = j + 1;
        while (k < text.size() && !isWordEnd(text[k])) ++k;
        const std::string name = text.substr(j + 1, k - j - 1);
        if (name.empty()) continue;
        const std::string utf8Name = cp1250ToUtf8(name);
        // The path is taken beside the text and normalised, so "art/../cat.png" and "cat.png"
        // resolve to one path and share one image.
        const std::string path = (std::filesystem::path(folder) / utf8Name).lexically_normal().string();
        size_t number = 0;
        // The image numbers start at 1, the position in packedPaths plus one; 0 means the path is
        // not packed yet.
        for (size_t n = 0; n < packedPaths.size(); ++n)
            if (packedPaths[n] == path) number = n + 1;
        if (number == 0) {
            std::vector<std::uint8_t> bytes;
            if (!readAll(path, bytes)) {
                error = "cannot read the picture " + path;
                return false;
            }
            // The picture format is chosen by the file's lowered extension.
            ImageResult<ImageData> image = loadImage(bytes, lowerExt(path));
            if (!image) {
                error = "the picture " + path + " cannot be read: " + image.failure().message;
                return false;
            }
            images.push_back(std::move(*image));
            packedPaths.push_back(path);
            // The first distinct picture gets 1, the next 2; a repeated name reuses its earlier
            // number without reading the file again.
            number = images.size();
        }
        // The blanks after the word are kept, and the quote and the name become the number, so
        // `.loadimage  "cat.png` becomes `.loadimage  1`.
        out += text.substr(i, j - i) + std::to_string(number);
        i = k;
    }
    text = std::move(out);
    return true;
}

} // namespace

// The steps run in a fixed order. It finds the text, reads its language, recodes it to code page
// 1250, rejects a misplaced procedure, packs the pictures, builds the project bytes, and then
// writes them in the shape the request picks.
bool packProject(const PackRequest& r, std::string& error) {
    std::string textPath;
    if (!sourceTextPath(r.source, textPath, error)) return false;
    std::vector<std::uint8_t> raw;
    if (!readAll(textPath, raw)) {
        error = "cannot read " + textPath;
        return false;
    }
    const std::string utf8(raw.begin(), raw.end());
    std::string language = r.language;
    if (!r.languageGiven) {
        const std::string first = utf8.substr(0, utf8.find_first_of("\r\n"));
        // regex_match must cover the whole first line, so the header has to open the file, as in
        // `; language: "french"`, which gives "french". A language given in the request wins, and
        // the header is not read then.
        static const std::regex header(R"re(;\s*language:\s*"?([A-Za-z_]+)"?.*)re");
        std::smatch m;
        if (std::regex_match(first, m, header)) language = m[1].str();
    }
    // Stored as code page 1250: a character that has no place there is refused, not guessed.
    std::string text;
    size_t lineStart = 0;
    int lineNo = 1;
    // Works one line at a time so that a refused character can be reported with its line number,
    // counted from 1.
    for (size_t i = 0; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '\n') continue;
        const std::string line = utf8.substr(lineStart, i - lineStart);
        const std::string coded = utf8ToCp1250(line);
        // A line is refused when converting it there and back does not restore it exactly.
        if (cp1250ToUtf8(coded) != line) {
            error = textPath + ":" + std::to_string(lineNo) + ": a character outside code page 1250";
            return false;
        }
        text += coded;
        // Line ends become CRLF. A line that already ends in \r gets only \n, so "a\r\nb" stays
        // "a\r\nb" and is not doubled. The last line gets no line end added.
        if (i < utf8.size()) {
            if (text.empty() || text.back() != '\r') text += '\r';
            text += '\n';
        }
        lineStart = i + 1;
        ++lineNo;
    }
    // A procedure right under an instruction would be read as part of it, and lost without a word.
    const PackWords words = packWordsOf(language);
    // The conversion keeps lines one for one, so the line number reported matches the source file.
    if (const int line = procedureInsideInstruction(text, words)) {
        error = textPath + ":" + std::to_string(line) +
                ": this procedure would be read as part of the instruction above it: put an empty line before it";
        return false;
    }
    // Pictures the text names with `.loadimage "FILE` (beside the text) are packed as images.
    std::vector<ImageData> images;
    if (!packPictureReferences(text, std::filesystem::path(textPath).parent_path().string(), words, images, error))
        return false;
    const std::vector<std::uint8_t> project = writeProjectBytes(language, text, images);
    const std::string ext = lowerExt(r.output);
    // Without standalone, .imp writes the bare project and .iip writes a package. With standalone,
    // the output is a copy of the engine binary with the stream appended, whatever its extension.
    if (!r.standalone && ext == ".imp") return writeAll(r.output, project, error);
    if (!r.standalone && ext != ".iip") {
        error = "the output's extension picks the shape: .imp or .iip (or give --standalone)";
        return false;
    }
    // The project entry comes first, then each extra file under its file name alone, converted to
    // code page 1250.
    std::vector<ExeEntryData> entries = {{"?project.imp", project}};
    for (const std::string& f : r.files) {
        ExeEntryData e;
        e.name = utf8ToCp1250(std::filesystem::path(f).filename().string());
        if (!readAll(f, e.data)) {
            error = "cannot read " + f;
            return false;
        }
        entries.push_back(std::move(e));
    }
    std::vector<std::uint8_t> host;
    if (r.standalone) {
        if (!readAll(r.engineBinary, host)) {
            error = "cannot read the engine " + r.engineBinary;
            return false;
        }
        // An engine that carries a project already is packed without it.
        ExeDirectory old = parseExeDirectory(host, host.size());
        // When the engine already ends in a readable stream, it is cut back to the lowest entry
        // offset, so only its own code stays before the new stream.
        if (old.status == ExeTail::Ok) {
            std::int64_t start = static_cast<std::int64_t>(host.size());
            for (const tExeFilerec& e : old.entries) start = std::min(start, e.offset);
            if (old.entries.empty()) start -= 12;
            host.resize(static_cast<size_t>(start));
        }
    } else {
        // A package is the package magic followed by the stream, with no engine before it.
        host.assign(kPackageMagic.begin(), kPackageMagic.end());
    }
    if (!appendExeStream(host, entries)) {
        error = "an entry is too large for the stream";
        return false;
    }
    if (!writeAll(r.output, host, error)) return false;
    if (r.standalone) {
        std::error_code ec;
        // Adds execute bits to the standalone output. A failure here is ignored, since the file is
        // already written.
        std::filesystem::permissions(r.output, std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add, ec);
    }
    return true;
}

namespace {

// The project of a file whose package header and directory were read: the entry "?project.imp" of a
// package or standalone engine (read by `entry`), else the whole file (read by `whole`).
template <class EntryReader, class WholeReader>
bool projectOf(PackageHeader ph, const ExeDirectory& dir, const std::string& path, EntryReader entry,
               WholeReader whole, std::vector<std::uint8_t>& out, std::string& kind, std::string& error) {
    // NewerVersion is checked first; projectBytesOf does not load a directory in that case.
    if (ph == PackageHeader::NewerVersion) {
        error = "Plugin error: The file seems to need a newer version of Quelmar Logo Plugin than you already have";
        return false;
    }
    // A file with a package header but no readable directory is an error. A file with neither a
    // header nor a readable tail counts as a plain project and is read whole.
    if (ph == PackageHeader::Package || dir.status == ExeTail::Ok) {
        kind = ph == PackageHeader::Package ? "package" : "standalone engine";
        if (dir.status != ExeTail::Ok) {
            error = path + ": " + (dir.problem.empty() ? "no directory" : dir.problem);
            return false;
        }
        const tExeFilerec* e = dir.find("?project.imp");
        // A missing entry and an entry that could not be read give the same message.
        std::optional<std::vector<std::uint8_t>> bytes = e ? entry(*e) : std::nullopt;
        if (!bytes) {
            error = path + " holds no project";
            return false;
        }
        out = std::move(*bytes);
        return true;
    }
    kind = "project";
    if (!whole(out)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace

// Only the first five bytes are read for the header test; a shorter file yields a shorter `head`,
// which checkPackageHeader receives as it is.
bool projectBytesOf(const std::string& path, std::vector<std::uint8_t>& out, std::string& kind, std::string& error) {
    std::vector<std::uint8_t> head;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot read " + path;
            return false;
        }
        head.resize(5);
        in.read(reinterpret_cast<char*>(head.data()), 5);
        head.resize(static_cast<size_t>(in.gcount()));
    }
    const PackageHeader ph = checkPackageHeader(head);
    const ExeDirectory dir = ph == PackageHeader::NewerVersion ? ExeDirectory{} : loadExeDirectory(path);
    return projectOf(
        ph, dir, path, [&](const tExeFilerec& e) { return readExeEntry(path, e); },
        [&](std::vector<std::uint8_t>& all) { return readAll(path, all); }, out, kind, error);
}

// The in-memory counterpart of projectBytesOf. An entry's bytes are sliced from `file` by the
// offset and size in the directory parsed from the same span.
bool projectBytesIn(std::span<const std::uint8_t> file, const std::string& path, std::vector<std::uint8_t>& out,
                    std::string& kind, std::string& error) {
    const PackageHeader ph = checkPackageHeader(file);
    const ExeDirectory dir = parseExeDirectory(file, file.size());
    return projectOf(
        ph, dir, path,
        [&](const tExeFilerec& e) {
            return std::optional<std::vector<std::uint8_t>>(std::in_place, file.begin() + e.offset,
                                                            file.begin() + e.offset + e.size);
        },
        [&](std::vector<std::uint8_t>& all) {
            all.assign(file.begin(), file.end());
            return true;
        },
        out, kind, error);
}

// Builds a text report, one fact per line. It fails when the file holds no project or the project
// bytes do not parse.
bool projectInfo(const std::string& path, std::string& report, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string kind;
    if (!projectBytesOf(path, bytes, kind, error)) return false;
    report = "file: " + path + "\nshape: " + kind + "\n";
    if (kind != "project") {
        // The directory is loaded from the file again to list the entries of a package or a
        // standalone engine.
        ExeDirectory dir = loadExeDirectory(path);
        report += "entries: " + std::to_string(dir.entries.size()) + "\n";
        for (const tExeFilerec& e : dir.entries)
            report += "  " + cp1250ToUtf8(e.name) + " (" + std::to_string(e.size) + " bytes)\n";
    }
    ProjectContents c;
    ProjectFailure f;
    if (!readProjectBytes(bytes, c, f)) {
        error = path + ": " + (f.message.empty() ? "not a project" : f.message);
        return false;
    }
    if (!c.container) {
        report += "container: none (plain text)\n";
    } else {
        report += "version: 0" + std::to_string(c.version) + "\n";
        report += "language: " + (c.language.empty() ? std::string("english") : cp1250ToUtf8(c.language)) + "\n";
        report += "chunks: " + std::to_string(c.chunkTags.size());
        for (const std::string& t : c.chunkTags) report += " [" + t + "]";
        report += "\n";
    }
    report += "text: " + std::to_string(c.text.size()) + " bytes\n";
    // Starts a separate engine in the project's language to judge the names.
    const std::vector<std::string> lacking = namesThisEngineLacks(c);
    report += "names this engine lacks: " + std::to_string(lacking.size());
    for (const std::string& n : lacking) report += " " + n;
    report += "\n";
    report += "images: " + std::to_string(c.images.size()) + "\n";
    for (size_t i = 0; i < c.images.size(); ++i) {
        const ImageData& im = c.images[c.images.size() - 1 - i];  // the last chunk is image 1
        const tLogoPicture* p = im.firstPicture();
        // Gives the frame count and, when the image has a picture, the size of that first picture.
        report += "  image " + std::to_string(i + 1) + ": " + std::to_string(im.count()) + " frames";
        if (p) report += ", " + std::to_string(p->width()) + "x" + std::to_string(p->height());
        report += "\n";
    }
    return true;
}

bool unpackProject(const std::string& path, const std::string& folder, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string kind;
    if (!projectBytesOf(path, bytes, kind, error)) return false;
    ProjectContents c;
    ProjectFailure f;
    if (!readProjectBytes(bytes, c, f)) {
        error = path + ": " + (f.message.empty() ? "not a project" : f.message);
        return false;
    }
    std::error_code ec;
    // A failure to create the folder is ignored here and surfaces as the write error below.
    std::filesystem::create_directories(folder, ec);
    std::string text;
    // Removes \r only where it precedes \n, undoing the CRLF endings pack writes; a lone \r is
    // kept.
    for (size_t i = 0; i < c.text.size(); ++i)
        if (!(c.text[i] == '\r' && i + 1 < c.text.size() && c.text[i + 1] == '\n')) text.push_back(c.text[i]);
    const std::string utf8 = cp1250ToUtf8(text);
    // The fixed name project.lgo is the first kind of file sourceTextPath looks for, so the folder
    // can be packed again. The `.loadimage N` numbers are left in the text as they are.
    if (!writeAll(folder + "/project.lgo", {utf8.begin(), utf8.end()}, error)) return false;
    // The images are walked from the last chunk, as in projectInfo, so the file numbers match its
    // report.
    for (size_t i = 0; i < c.images.size(); ++i) {
        const ImageData& im = c.images[c.images.size() - 1 - i];
        for (size_t k = 0; k < im.count(); ++k) {
            const tLogoFrame* fr = im.frame(k);
            // Only a frame whose first step has a colour picture is written. Others are skipped
            // without renumbering, so image1-2.png may exist without image1-1.png.
            if (!fr || fr->steps.empty() || !fr->steps[0].colour) continue;
            // Image 2, frame 3 is written as image2-3.png in the folder.
            const std::string name = folder + "/image" + std::to_string(i + 1) + "-" + std::to_string(k + 1) + ".png";
            if (!writePng(*fr->steps[0].colour, name, error)) return false;
        }
    }
    return true;
}

} // namespace qm
