// Find in page. Evaluated again before every search, so it only defines names: the marks of
// the last search survive a new evaluation.

var uiWebview_SearchResultCount = (typeof uiWebview_SearchResultCount === 'number') ? uiWebview_SearchResultCount : 0;
var uiWebview_Marks = uiWebview_Marks || [];

// Text inside these is not shown as text, and a mark inside it would break the page.
var uiWebview_SkippedElements = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TEXTAREA: 1, SELECT: 1, OPTION: 1 };

// The page's text as one string, with where each text node's part of it lies. A line break
// element counts as a line feed, so that a phrase typed across lines finds the lines shown.
function uiWebview_CollectText(root) {
    var parts = [];
    var pieces = [];
    var length = 0;
    var lineBreak = false;
    // By hand rather than with a filtered tree walker: a page of a few megabytes has hundreds
    // of thousands of nodes, and a filter callback for each one costs seconds.
    var visit = function (parent) {
        for (var node = parent.firstChild; node; node = node.nextSibling) {
            if (node.nodeType === 3) {
                if (lineBreak) {
                    parts.push('\n');
                    length += 1;
                    lineBreak = false;
                }
                pieces.push({ node: node, start: length, end: length + node.data.length, ranges: null });
                parts.push(node.data);
                length += node.data.length;
            } else if (node.nodeType === 1) {
                var name = node.nodeName.toUpperCase();
                if (name === 'BR')
                    lineBreak = true;
                else if (!uiWebview_SkippedElements[name])
                    visit(node);
            }
        }
    };
    visit(root);
    return { text: parts.join(''), pieces: pieces };
}

// Case does not count; a run of white space in the phrase matches any run in the page.
function uiWebview_PatternFor(phrase) {
    var words = phrase.trim().split(/\s+/).map(function (word) {
        return word.replace(/[.*+?^${}()|[\]\\\/]/g, '\\$&');
    });
    var pattern = words.join('\\s+');
    if (/^\s/.test(phrase))
        pattern = '\\s+' + pattern;
    if (/\s$/.test(phrase) && phrase.trim() !== '')
        pattern = pattern + '\\s+';
    return new RegExp(pattern, 'giu');
}

// One replacement per text node, however many marks it gets: splitting the node once per
// match made a common word on a long page take many seconds.
function uiWebview_MarkRanges(node, ranges, prototype, marks) {
    var text = node.data;
    var fragment = document.createDocumentFragment();
    var at = 0;
    for (var i = 0; i < ranges.length; ++i) {
        if (ranges[i][0] > at)
            fragment.appendChild(document.createTextNode(text.substring(at, ranges[i][0])));
        var mark = prototype.cloneNode(false);
        mark.appendChild(document.createTextNode(text.substring(ranges[i][0], ranges[i][1])));
        fragment.appendChild(mark);
        marks.push(mark);
        at = ranges[i][1];
    }
    if (at < text.length)
        fragment.appendChild(document.createTextNode(text.substring(at)));
    node.parentNode.replaceChild(fragment, node);
}

function uiWebview_HighlightAllOccurencesOfString(phrase) {
    uiWebview_RemoveAllHighlights();
    if (typeof phrase !== 'string' || phrase === '' || !document.body)
        return;
    var page = uiWebview_CollectText(document.body);
    var pattern = uiWebview_PatternFor(phrase);
    var count = 0;
    var piece = 0;
    var touched = [];
    for (var found = pattern.exec(page.text); found; found = pattern.exec(page.text)) {
        var start = found.index;
        var end = start + found[0].length;
        if (end === start) {
            pattern.lastIndex += 1;
            continue;
        }
        ++count;
        while (piece < page.pieces.length && page.pieces[piece].end <= start)
            ++piece;
        for (var p = piece; p < page.pieces.length && page.pieces[p].start < end; ++p) {
            var part = page.pieces[p];
            var from = Math.max(start, part.start) - part.start;
            var to = Math.min(end, part.end) - part.start;
            if (to <= from)
                continue;
            if (!part.ranges) {
                part.ranges = [];
                touched.push(part);
            }
            part.ranges.push([from, to]);
        }
    }
    var prototype = document.createElement('span');
    prototype.setAttribute('style', 'background-color: yellow; color: black');
    var marks = [];
    for (var t = 0; t < touched.length; ++t)
        uiWebview_MarkRanges(touched[t].node, touched[t].ranges, prototype, marks);
    uiWebview_Marks = marks;
    uiWebview_SearchResultCount = count;
    if (marks.length > 0 && marks[0].scrollIntoView)
        marks[0].scrollIntoView({ block: 'center' });
}

function uiWebview_RemoveAllHighlights() {
    var parents = [];
    for (var i = 0; i < uiWebview_Marks.length; ++i) {
        var mark = uiWebview_Marks[i];
        var parent = mark.parentNode;
        if (!parent)
            continue;
        while (mark.firstChild)
            parent.insertBefore(mark.firstChild, mark);
        parent.removeChild(mark);
        parents.push(parent);
    }
    for (var j = 0; j < parents.length; ++j)
        parents[j].normalize();
    uiWebview_Marks = [];
    uiWebview_SearchResultCount = 0;
}
