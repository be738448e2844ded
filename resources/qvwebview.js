// Run by the app in every page of its in-app web view once the page has loaded.
//
// QVGetHTMLElementsAtPoint(x, y): what lies at a point of the viewport (in the page's own
// pixels): "img:" and the picture's absolute address for a picture, the element's tag
// name in lower case for anything else, "" for nothing.
function QVGetHTMLElementsAtPoint(x, y) {
    var element = document.elementFromPoint(x, y);
    if (!element) return "";
    if (element.tagName && element.tagName.toUpperCase() === "IMG" && element.src)
        return "img:" + element.src;
    return element.tagName ? element.tagName.toLowerCase() : "";
}
