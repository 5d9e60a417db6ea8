// The menu strip: each button sends "MENU" with its name; the program switches the page.
'use strict';

document.addEventListener('DOMContentLoaded', function () {
    var buttons = document.querySelectorAll('nav.menu button');
    buttons.forEach(function (button) {
        button.addEventListener('click', function () {
            var name = button.getAttribute('data-menu');
            // Options opens a dialog; the page shown stays the current one.
            if (name !== 'OPTIONS') {
                buttons.forEach(function (other) { other.classList.toggle('current', other === button); });
            }
            Movie.command('MENU', name);
        });
    });
    Movie.connect(function () {});
});
