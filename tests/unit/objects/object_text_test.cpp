// The object text form: the exact lines an object is written as, images written as the
// empty list with their reference table and put back when read, the splitting of loaded
// text into instructions, and the saved forms of a state list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/global_lock.h"
#include "interp/name_codes.h"
#include "objects/object_text.h"
#include "values/reader.h"
#include "test_engine.h"

namespace qm {
namespace {

// A bare object of the image kind with nothing else in it; the writer and reader tell it apart
// only by that kind, and the round-trip test checks that the very same object comes back.
class FakeImage : public tlogoobject {
public:
    FakeImage() : tlogoobject(ValueKind::Image) {}
};

class ObjectText : public testing::EngineFixture {
protected:
    // Looks the name up as a raw word in the main object's record through findObject; every test
    // here calls it while a LockedScope is held.
    tmultiobject* object(const std::string& name) {
        Ref<tlogoobject> w = makeRawWord(name);
        return findObject(mainObjectRecord(), w.get());
    }
    // ASSERT_TRUE inside a helper returns only from the helper, so a failed run is reported with
    // its text but the calling test goes on.
    void run(const std::string& text) { ASSERT_TRUE(engine.runInstructions(text)) << text; }
};

TEST_F(ObjectText, AnInstanceIsWrittenAsItsCreatingLineAndItsEntries) {
    run("newclass [] \"dog [legs 4 common'kind canine]");
    run("new \"dog [name rex]");
    run("ask \"rex [setlegs 3 haveown \"speed 9 define \"bark [[] [print \"|a b|]]]");
    run("ask \"rex [setevent \"onClick [bark]]");
    // Unlike run, the result is not asserted; the expected text below holds no @hidden line even
    // though the variable was declared.
    engine.runInstructions("ask \"rex [haveown \"@hidden 1]");  // declared, then error 127
    LockedScope locked;
    ObjectTextWriter w;
    // The class is written before the instance, and each definition ends with an empty line (CR LF
    // CR LF).
    w.writeDefinition(object("dog"));
    w.writeDefinition(object("rex"));
    // rex has no behaviours, so this adds no lines to the text.
    w.writeLinks(object("rex"));
    // The class keeps legs 4 while rex's own legs 3 is written; define and setevent come out as
    // define'bark and event'onClick entries after the instance's own variables.
    EXPECT_EQ(w.text(),
              "newclass \"main \"dog [\r\n"
              "\tlegs 4\r\n"
              "\tcommon'kind canine\r\n"
              "\r\n"
              ".new. \"dog [.name rex\r\n"
              "\tlegs 3\r\n"
              "\tspeed 9\r\n"
              "\tdefine'bark [[] [print \"|a b|]]\r\n"
              "\tevent'onClick [bark]\r\n"
              "\r\n");
}

TEST_F(ObjectText, BehavioursAreWrittenAsLinksAndReferencesMayNameACopy) {
    run("newclass [] \"swimmer [] newclass [] \"runner [] newclass [] \"dog []");
    run("new \"dog [name rex] ask \"rex [addBehaviour \"swimmer addBehaviour \"runner]");
    run("new \"dog [name rex2]");
    LockedScope locked;
    ObjectTextWriter w;
    // References to rex are written under rex2's name, so the link lines below begin with rex2'.
    w.substitute(object("rex"), object("rex2"));
    w.writeLinks(object("rex"));
    // One link line per behaviour, in the order they were added.
    EXPECT_EQ(w.text(), "rex2'.addbehaviour \"swimmer\r\nrex2'.addbehaviour \"runner\r\n");
}

TEST_F(ObjectText, GlobalVariablesAreMakeLines) {
    LockedScope locked;
    ObjectTextWriter w;
    Ref<tlogoobject> word = makeRawWord("two words");
    Ref<tlogoobject> number = makeInt(7);
    Ref<tLogoList> list = parse("a [b c]");
    w.writeGlobalVariable(nameCodes().intern("w"), word.get());
    w.writeGlobalVariable(nameCodes().intern("n"), number.get());
    w.writeGlobalVariable(nameCodes().intern("l"), list.get());
    // A word holding a blank is written between bars, a number bare and a list in brackets.
    EXPECT_EQ(w.text(), "make \"w \"|two words|\r\nmake \"n 7\r\nmake \"l [a [b c]]\r\n");
}

// Images are written as [] and recorded as [N j p1 ...]; the reading gives the same
// image objects back in the same places.
TEST_F(ObjectText, ImagesGoOutAsEmptyListsAndComeBackInTheirPlaces) {
    run("newclass [] \"holder []");
    run("new \"holder [name h1]");
    Ref<FakeImage> image = new FakeImage();
    {
        LockedScope locked;
        tmultiobject* h1 = object("h1");
        // [a [IMAGE b]]
        ListBuilder in;
        in.append(image.get());
        Ref<tlogoobject> b = makeRawWord("b");
        in.append(b.get());
        Ref<tLogoList> inner = in.finish();
        ListBuilder out;
        Ref<tlogoobject> a = makeRawWord("a");
        out.append(a.get());
        out.append(inner.get());
        Ref<tLogoList> value = out.finish();
        // apic holds the image itself; bpics holds it nested, as the first element of the second
        // element.
        h1->declareOwn(nameCodes().intern("apic"), image.get());
        h1->declareOwn(nameCodes().intern("bpics"), value.get());
    }
    std::string text;
    std::vector<Ref<tlogoobject>> images;
    {
        LockedScope locked;
        ObjectTextWriter w;
        w.writeDefinition(object("h1"));
        text = w.text();
        // The text and the image list are copied out while the lock is held, and the reading below
        // runs outside this scope.
        images = w.images();
    }
    // Counting .name h1 as entry 0, the row [1 1] puts image 1 as the whole value of entry 1
    // (apic), and [1 2 2 1] puts it at entry 2 (bpics), element 2, element 1.
    EXPECT_EQ(text,
              ".new. \"holder [.name h1\r\n"
              "\tapic []\r\n"
              "\tbpics [a [[] b]]\r\n"
              "\t[[1 1] [1 2 2 1]]\r\n"
              "\r\n");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].get(), image.get());

    engine.runInMain([&](ProcessContext& cx) {
        NamedValues settings;
        settings.emplace_back(makeRawWord("name"), makeRawWord("h2"));
        // The settings name the new object h2, which is why h2 can be found afterwards.
        ObjectTextReading reading(cx, settings);
        EXPECT_NE(reading.run(text, images), nullptr);
    }, true);
    LockedScope locked;
    tmultiobject* h2 = object("h2");
    // The same image object is back, not a copy.
    EXPECT_EQ(h2->getVariable(nameCodes().intern("apic")), image.get());
    auto* pics = static_cast<tLogoList*>(h2->getVariable(nameCodes().intern("bpics")));
    auto* inner = static_cast<tLogoList*>(pics->rest->element);
    EXPECT_EQ(inner->element, image.get());
    // The word beside the image inside the inner list is kept.
    EXPECT_EQ(inner->rest->element->PrintText(false), "b");
}

TEST_F(ObjectText, TheSavedFormTakesTheTableOffAndConvertsRowNumbers) {
    LockedScope locked;
    Ref<tLogoList> odd = parse("5 [1 2] 132 x speed 3 [[9 0]]");
    Ref<tLogoList> even = parse("5 [1 2] 500 x");
    // No loaded images: the table goes, the values stay.
    EXPECT_EQ(stateListSavedForm(odd.get())->ShowText(false), "size [1 2] .name x speed 3");
    EXPECT_EQ(stateListSavedForm(even.get())->ShowText(false), "size [1 2] 500 x");
    // The codes form keeps a last odd element as it is.
    EXPECT_EQ(stateListCodesForm(odd.get())->ShowText(false), "size [1 2] .name x speed 3 [[9 0]]");

    Ref<FakeImage> image = new FakeImage();
    // loaded stays alive through applyImageTable below, which takes only the pairs and the table.
    LoadedImages loaded({Ref<tlogoobject>(image.get())});
    NamedValues pairs;
    pairs.emplace_back(makeRawWord("a"), parse("x [y z]"));
    pairs.emplace_back(makeRawWord("b"), makeRawWord("w"));
    pairs.emplace_back(makeRawWord("c"), makeRawWord("v"));
    // [1 0 2 2] inside a list; [1 1 3] inside a word (stays); [2 2] no such image;
    // [1 7] no such pair; [1 2] a whole value.
    Ref<tLogoList> table = parse("[1 0 2 2] [1 1 3] [2 2] [1 7] [1 2] x");
    applyImageTable(pairs, table.get());
    auto* a = static_cast<tLogoList*>(pairs[0].second.get());
    // Row [1 0 2 2] counts pairs from 0, so it reaches a's value x [y z], element 2, element 2: z
    // is replaced by the image.
    EXPECT_EQ(static_cast<tLogoList*>(a->rest->element)->rest->element, image.get());
    // Row [1 1 3] points inside the word w, and the word stays as it was.
    EXPECT_EQ(pairs[1].second->PrintText(false), "w");
    EXPECT_EQ(pairs[2].second.get(), image.get());
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<std::string> instructions;  // a leading '!' marks a definition
};

class SplitLoadedText : public ObjectText, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitLoadedText, GivesTheInstructions) {
    const SplitCase& c = GetParam();
    std::vector<std::string> got;
    // A "!" is put before definitions, so a single string comparison checks both the text and the
    // flag.
    for (const LoadedInstruction& in : splitLoadedText(c.text)) got.push_back((in.definition ? "!" : "") + in.text);
    EXPECT_EQ(got, c.instructions) << c.what;
}

// In the tab case the join adds a blank and the tab becomes another, giving "x [  k v"; in the ~
// case the empty line is joined as well, giving "a  b".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLoadedText,
    ::testing::Values(
        SplitCase{"lines join until an empty line", "\r\n\r\nprint 1\r\nprint 2\r\n\r\n\r\nprint 3\r\n",
                  {"print 1 print 2", "print 3"}},
        SplitCase{"lone CR and LF end lines too", "a\rb\n\nc", {"a b", "c"}},
        SplitCase{"a zero byte ends a line", std::string("a\0b\r\n\r\nc", 9), {"a b", "c"}},
        SplitCase{"tabs are blanks", "x [\r\n\tk\tv\r\n\r\n", {"x [  k v"}},
        SplitCase{";! puts one instruction on each line", ";!\r\nprint 1\r\nprint 2", {";!", "print 1", "print 2"}},
        SplitCase{"a first line ending in ~ does the same", "a~\r\nb\r\nc", {"a b", "c"}},
        SplitCase{"~ goes on across an empty line", "x\r\n\r\na~\r\n\r\nb\r\n\r\nc", {"x", "a  b", "c"}},
        SplitCase{"a definition keeps its lines", "to sq :x\r\noutput :x * :x\r\nend\r\nprint sq 3",
                  {"!to sq :x\xB6output :x * :x\xB6" "end", "print sq 3"}},
        SplitCase{"a definition of an object", "rex'to bark~\r\nprint 1\r\nend\r\n",
                  {"!rex'to bark\xB6print 1\xB6" "end"}},
        SplitCase{"an unfinished definition ends with the text", "to f\r\nprint 1", {"!to f\xB6print 1\xB6"}},
        SplitCase{"nothing but line ends", "\r\n\r\n", {}}));

// A control byte in the text is a damaged project, also the end-of-file byte: it does
// not silently cut the text short.
TEST_F(ObjectText, ControlBytesAreErrors) {
    // One text ends in a control byte; the other has the end-of-file byte between lines with more
    // text after it.
    for (const std::string& text : {std::string("print 1\x01"), std::string("print 1\r\n\x1A\r\nprint 2")}) {
        try {
            splitLoadedText(text);
            // Reached only when splitLoadedText returned without throwing.
            ADD_FAILURE() << "no error for a control byte";
        } catch (eLogoException& e) {
            EXPECT_EQ(e.code, erQuelmarProject);
        }
    }
}

} // namespace
} // namespace qm
