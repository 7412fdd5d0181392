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
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT, {
        acceptNode: function (node) {
            if (node.nodeType === Node.ELEMENT_NODE)
                return uiWebview_SkippedElements[node.nodeName.toUpperCase()] ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    // FILTER_SKIP on elements hides them from nextNode but still walks their children; line
    // breaks are picked up from the text nodes' neighbourhood instead.
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        if (uiWebview_FollowsLineBreak(node, root)) {
            parts.push('\n');
            length += 1;
        }
        pieces.push({ node: node, start: length, end: length + node.data.length });
        parts.push(node.data);
        length += node.data.length;
    }
    return { text: parts.join(''), pieces: pieces };
}

// Whether a <br> stands between this text node and the text before it.
function uiWebview_FollowsLineBreak(node, root) {
    for (var at = node; at && at !== root; at = at.parentNode) {
        var before = at.previousSibling;
        while (before && before.nodeType !== Node.ELEMENT_NODE && before.nodeType !== Node.TEXT_NODE)
            before = before.previousSibling;
        if (before)
            return before.nodeType === Node.ELEMENT_NODE && before.nodeName.toUpperCase() === 'BR';
    }
    return false;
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

function uiWebview_Mark(node, start, end) {
    var after = node.splitText(end);
    var middle = node.splitText(start);
    var mark = document.createElement('span');
    mark.style.backgroundColor = 'yellow';
    mark.style.color = 'black';
    middle.parentNode.insertBefore(mark, after);
    mark.appendChild(middle);
    return mark;
}

function uiWebview_HighlightAllOccurencesOfString(phrase) {
    uiWebview_RemoveAllHighlights();
    if (typeof phrase !== 'string' || phrase === '' || !document.body)
        return;
    var page = uiWebview_CollectText(document.body);
    var pattern = uiWebview_PatternFor(phrase);
    var matches = [];
    for (var found = pattern.exec(page.text); found; found = pattern.exec(page.text)) {
        if (found[0].length === 0) {
            pattern.lastIndex += 1;
            continue;
        }
        matches.push({ start: found.index, end: found.index + found[0].length });
    }
    // From the last match backwards: splitting a text node keeps its first part in place, so
    // the offsets of the matches still to mark stay right.
    var marks = [];
    var piece = page.pieces.length - 1;
    for (var m = matches.length - 1; m >= 0; --m) {
        var match = matches[m];
        while (piece >= 0 && page.pieces[piece].start >= match.end)
            --piece;
        for (var p = piece; p >= 0 && page.pieces[p].end > match.start; --p) {
            var part = page.pieces[p];
            var from = Math.max(match.start, part.start) - part.start;
            var to = Math.min(match.end, part.end) - part.start;
            if (to > from)
                marks.push(uiWebview_Mark(part.node, from, to));
        }
    }
    marks.reverse();
    uiWebview_Marks = marks;
    uiWebview_SearchResultCount = matches.length;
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
